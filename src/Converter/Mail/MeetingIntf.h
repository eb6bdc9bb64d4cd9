#pragma once
// A calendar event as readers hand it out.
#include <memory>

#include "Common/xDateTime.h"
#include "Common/xTypes.h"

namespace qvx {

class IMeeting {
public:
  virtual ~IMeeting() = default;
  virtual TDateTime AppoitmentStart() = 0;
  virtual TDateTime AppoitmentEnd() = 0;
  virtual String Location() = 0;
};
using IMeetingPtr = std::shared_ptr<IMeeting>;

// "start - end" in the default date and time formats; the end shows only its
// time when it falls on the start's day. A start of 0 is left out.
String MeetingTimeRangeText(TDateTime start, TDateTime end);

}  // namespace qvx
