#pragma once
// Writing a property tree back as an MSG file: containers become storages (or
// the properties stream), other properties "__substg1.0_" streams, as MS-OXMSG
// lays them out.
#include "Converter/Mail/msg/smMessage.h"
#include "storage/CDFWriter.h"

namespace qvx {

// Writes the list as the root of a new compound file (replacing the file).
void SavePropertiesToMsgFile(const TMSGProperties& properties, const String& fileName);
// Writes the list into a storage whose properties stream header has the given
// size (32 for a root, 24 for an embedded message, 8 otherwise).
void WriteMsgProperties(const TMSGProperties& properties, TCDFStorageWriter& storage, std::uint32_t headerSize);

}  // namespace qvx
