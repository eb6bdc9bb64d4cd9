#pragma once
// Reading TNEF streams (winmail.dat, application/ms-tnef) into the property
// tree of TSMMessage: message attributes and properties into the main list,
// each attachment into a container property, an embedded message into the
// sub-properties of its data object.
#include "Converter/Mail/msg/smMessage.h"

namespace qvx {

QVX_DECLARE_EXCEPTION(EInvalidTNEF, Exception);

// The offset of the TNEF signature within the first 1,024 bytes from the
// stream's position, at a multiple of 4; -1 when there is none. The position
// is restored.
std::int64_t FindTNEFSignature(TStream& stream);

class TSMTNEFFile : public TSMMessage {
public:
  // Reads from the stream's position; a stream without the TNEF signature
  // raises EInvalidTNEF "Invalid TNEF signature".
  void LoadFromStream(TStream& stream) override;
  void LoadFromFile(const String& fileName) override;

private:
  struct TAttribute {
    std::uint32_t ID = 0;
    RawByteString Data;
  };

  // A TNEF stream from its signature into target; depth counts the embedded
  // messages around it.
  static void ReadMessage(TStream& stream, TMSGProperties& target, int depth);
  static void ReadMessageAttributes(TStream& stream, TMSGProperties& target, int depth);
  static void ReadAttachmentAttributes(TStream& stream, TMSGProperties& target, int depth);
  // True and the level's attribute read when the next byte is that level;
  // otherwise the byte is given back.
  static bool ReadAttributeAt(TStream& stream, std::uint8_t level, TAttribute& attribute);
  static TAttribute ReadAttributeBody(TStream& stream);
  static void AddAttributeProperty(TMSGProperties& target, const TAttribute& attribute);
  static void ReadPropertyBlock(RawByteString data, TMSGProperties& target, int depth);
  static void ReadVariableValue(TStream& block, TMSGProperty& property, std::uint32_t tag, int depth);
  static bool ReadEmbeddedMessage(TStream& block, TMSGProperty& property, std::uint32_t length, int depth);
};

}  // namespace qvx
