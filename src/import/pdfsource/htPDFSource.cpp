/*
 * Reads a PDF through qpdf and answers its objects as PDF text and its streams as decoded bytes.
 * Open has to come first: it loads the document and notes each object's generation, which later
 * lookups by number rely on. StreamData and DecodeStream both end in DecodeWith, which sets the
 * encoded bytes into a scratch document and lets qpdf pipe them into a capped sink. The sink stops
 * qpdf by throwing; a refused charge is stored there and travels to the public methods in its own
 * wrapper.
 */
#include "import/pdfsource/htPDFSource.h"

#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <exception>
#include <map>
#include <set>
#include <utility>
#include <stdexcept>

namespace html {

namespace {

// Thrown by the sink at its cap, or when its charge was refused, so that
// qpdf stops decoding there.
struct TSinkFull : std::runtime_error {
  TSinkFull() : std::runtime_error("decoded data reached its cap") {}
};

// The charge's own exception, carried past qpdf and this layer's catches of
// std::exception, and raised again as it was at the public entry points.
struct TChargeRefused {
  std::exception_ptr Error;
};

// Bytes made are charged in steps of this many (and the rest at the end).
constexpr std::size_t kChargeStep = std::size_t{64} << 10;

// Collects decoded bytes up to a cap and charges for them as they arrive. FPaid <= FSize <=
// FMaxSize holds throughout, so the subtractions below cannot wrap.
class TCappedSink final : public Pipeline {
public:
  TCappedSink(std::size_t MaxSize, const TPDFSource::TDecodeCharge& Charge)
      : Pipeline("capped sink", nullptr), FMaxSize(MaxSize), FCharge(Charge)
  {
  }

  void write(unsigned char const* Data, size_t Len) override
  {
    const std::size_t room = FMaxSize - FSize;
    // The part that fits is kept before any throw, so cut output is still usable. With a cap of
    // 100, 90 bytes held and 20 arriving, 10 are kept and Full is set; had exactly 10 arrived,
    // Full would stay false.
    Keep(reinterpret_cast<const char*>(Data), Len < room ? Len : room);
    // The step is a threshold: one write of 200 KiB is charged in a single call. A refusal throws
    // with Full still false, which keeps it apart from reaching the cap.
    if (FSize - FPaid >= kChargeStep && !Pay())
      throw TSinkFull();
    if (Len > room) {
      Full = true;
      throw TSinkFull();
    }
  }
  void finish() override {}

  // After qpdf returned: the bytes not yet paid for are charged, and a
  // refused charge is raised again.
  void PayRest()
  {
    // After an earlier refusal this returns at once, so the charge is not called a second time.
    Pay();
    if (FRefused)
      throw TChargeRefused{FRefused};
  }

  // The bytes kept, joined.
  std::string Take()
  {
    if (FBlocks.size() == 1)
      return std::move(FBlocks.front());
    std::string bytes;
    bytes.reserve(FSize);
    // Each block is released as soon as it is appended, so the blocks and the joined string do not
    // both stay whole in memory. The sink is spent afterwards.
    for (std::string& block : FBlocks)
      bytes += std::exchange(block, std::string());
    return bytes;
  }

  bool Full = false;

private:
  // Past the first block, bytes are kept in blocks of this size and joined
  // once: one string growing by doubling would be copied, into fresh pages,
  // at each step.
  static constexpr std::size_t kBlock = std::size_t{1} << 20;

  void Keep(const char* Data, std::size_t Len)
  {
    while (Len > 0) {
      if (FBlocks.empty() || FBlocks.back().size() == kBlock) {
        FBlocks.emplace_back();
        // The first block is not reserved, so a short stream takes no full mebibyte.
        if (FBlocks.size() > 1)
          FBlocks.back().reserve(kBlock);
      }
      std::string& block = FBlocks.back();
      // A write may straddle blocks: with 10 bytes left in the last one and 30 arriving, 10 go
      // there and the loop puts 20 into a new block.
      const std::size_t part = Len < kBlock - block.size() ? Len : kBlock - block.size();
      block.append(Data, part);
      Data += part;
      Len -= part;
      FSize += part;
    }
  }

  // Charges the bytes kept since the last charge; false once refused.
  bool Pay()
  {
    if (FRefused)
      return false;
    if (!FCharge || FSize == FPaid)
      return true;
    // This runs inside qpdf's call to write, so whatever the charge raises is stored here and only
    // raised again after qpdf has returned.
    try {
      FCharge(FSize - FPaid);
    } catch (...) {
      FRefused = std::current_exception();
      return false;
    }
    // Moved on only after the charge succeeded, so refused bytes never count as paid.
    FPaid = FSize;
    return true;
  }

  std::size_t FMaxSize;
  const TPDFSource::TDecodeCharge& FCharge;
  std::vector<std::string> FBlocks;
  std::size_t FSize = 0;
  std::size_t FPaid = 0;
  std::exception_ptr FRefused;
};

bool IsImageFilter(const std::string& Name)
{
  static const std::set<std::string> names{"/DCTDecode", "/DCT", "/JPXDecode", "/CCITTFaxDecode", "/CCF",
                                           "/JBIG2Decode"};
  return names.count(Name) != 0;
}

// A filter entry may be a single value or an array, and an absent one reads as null; all three
// become a list.
std::vector<QPDFObjectHandle> AsList(QPDFObjectHandle Value)
{
  if (Value.isArray())
    return Value.getArrayAsVector();
  if (Value.isNull())
    return {};
  return {Value};
}

std::string Capped(const std::string& Bytes, std::size_t MaxSize)
{
  return Bytes.size() <= MaxSize ? Bytes : Bytes.substr(0, MaxSize);
}

// Filters and parameters are copied as direct objects into a scratch
// document, so references and the file's encryption play no part there.
std::string DecodeWith(QPDFObjectHandle Filter, QPDFObjectHandle Parms, const std::string& Raw,
                       std::size_t MaxSize, const TPDFSource::TDecodeCharge& Charge)
{
  std::vector<QPDFObjectHandle> filters = AsList(Filter);
  std::vector<QPDFObjectHandle> parms = AsList(Parms);
  // Only a closing image filter is dropped: [/ASCII85Decode /DCTDecode] runs ASCII85 and answers
  // the JPEG bytes, while a lone /DCTDecode leaves no filter and the raw bytes come back.
  if (!filters.empty() && filters.back().isName() && IsImageFilter(filters.back().getName()))
    filters.pop_back();
  if (filters.empty())
    return Capped(Raw, MaxSize);
  if (parms.size() > filters.size())
    parms.resize(filters.size());
  std::string filterText = "[";
  for (QPDFObjectHandle& f : filters)
    filterText += f.unparseResolved() + " ";
  std::string parmsText = "[";
  for (QPDFObjectHandle& p : parms)
    parmsText += (p.isDictionary() ? p.unparseResolved() : std::string("null")) + " ";
  // Parameters belong to filters by position, so both lists must have equal length: two filters
  // with one dictionary give "[<<...>> null ]".
  for (std::size_t i = parms.size(); i < filters.size(); ++i)
    parmsText += "null ";

  QPDF scratch;
  scratch.setSuppressWarnings(true);
  scratch.emptyPDF();
  QPDFObjectHandle stream = scratch.newStream();
  stream.replaceStreamData(Raw, QPDFObjectHandle::parse(filterText + "]"),
                           QPDFObjectHandle::parse(parmsText + "]"));
  TCappedSink sink(MaxSize, Charge);
  bool attempted = false;
  bool ok = false;
  try {
    ok = stream.pipeStreamData(&sink, &attempted, 0, qpdf_dl_specialized, true, false);
  } catch (const std::exception&) {
    ok = false;
  }
  // Comes before every return below, so bytes made by a chain that failed later are charged too.
  sink.PayRest();
  // Tested before ok, because the sink's throw at the cap also leaves ok false although the bytes
  // kept are a valid result.
  if (sink.Full)
    return sink.Take();
  // No decoding was tried, as with a filter qpdf does not handle, so the encoded bytes are
  // answered.
  if (!attempted)
    return Capped(Raw, MaxSize);
  return ok ? sink.Take() : std::string();
}

}  // namespace

struct TPDFSource::TImpl {
  QPDF Pdf;
  bool Opened = false;
  // Object number -> generation, as the cross-reference sections give them.
  std::map<int, int> Generations;

  QPDFObjectHandle Object(int Number)
  {
    // A number outside the table gives a null object, which callers treat as absent.
    auto it = Generations.find(Number);
    return it == Generations.end() ? QPDFObjectHandle::newNull() : Pdf.getObject(Number, it->second);
  }
};

TPDFSource::TPDFSource() = default;
TPDFSource::~TPDFSource() = default;

TPDFOpenResult TPDFSource::Open(const std::string& Bytes, const std::string& Password)
{
  // A fresh state on each call, so nothing from an earlier document survives a second Open.
  FImpl = std::make_unique<TImpl>();
  FImpl->Pdf.setSuppressWarnings(true);
  try {
    FImpl->Pdf.processMemoryFile("document", Bytes.data(), Bytes.size(),
                                 Password.empty() ? nullptr : Password.c_str());
    for (const auto& entry : FImpl->Pdf.getXRefTable())
      FImpl->Generations.emplace(entry.first.getObj(), entry.first.getGen());
  } catch (const QPDFExc& e) {
    switch (e.getErrorCode()) {
      case qpdf_e_password: return TPDFOpenResult::PasswordNeeded;
      case qpdf_e_unsupported: return TPDFOpenResult::Unsupported;
      default: return TPDFOpenResult::Unreadable;
    }
  } catch (const std::exception&) {
    return TPDFOpenResult::Unreadable;
  }
  // Set last, so after a failure above Encrypted, TrailerText and ObjectNumbers still answer as if
  // nothing were open.
  FImpl->Opened = true;
  return TPDFOpenResult::Opened;
}

bool TPDFSource::Encrypted() const
{
  return FImpl && FImpl->Opened && FImpl->Pdf.isEncrypted();
}

std::string TPDFSource::TrailerText() const
{
  if (!FImpl || !FImpl->Opened)
    return {};
  try {
    return FImpl->Pdf.getTrailer().unparseResolved();
  } catch (const std::exception&) {
    return {};
  }
}

std::vector<int> TPDFSource::ObjectNumbers() const
{
  std::vector<int> numbers;
  if (!FImpl || !FImpl->Opened)
    return numbers;
  for (const auto& entry : FImpl->Generations)
    numbers.push_back(entry.first);
  return numbers;
}

bool TPDFSource::ObjectText(int Number, std::string& Text, int& Generation, bool& IsStream) const
{
  if (!FImpl)
    return false;
  try {
    QPDFObjectHandle object = FImpl->Object(Number);
    // An object whose value is null is answered like an absent one.
    if (object.isNull())
      return false;
    Generation = object.getGeneration();
    IsStream = object.isStream();
    Text = IsStream ? object.getDict().unparseResolved() : object.unparseResolved();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TPDFSource::StreamData(int Number, std::size_t MaxSize, std::string& Data, std::size_t& RawSize,
                            const TDecodeCharge& Charge) const
{
  RawSize = 0;
  if (!FImpl)
    return false;
  try {
    QPDFObjectHandle object = FImpl->Object(Number);
    if (!object.isStream())
      return false;
    std::shared_ptr<Buffer> raw = object.getRawStreamData();
    // Noted before decoding, so the size is known even when the filters fail.
    RawSize = raw->getSize();
    QPDFObjectHandle dict = object.getDict();
    Data = DecodeWith(dict.getKey("/Filter"), dict.getKey("/DecodeParms"),
                      std::string(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize()), MaxSize, Charge);
    return true;
  } catch (const TChargeRefused& refused) {
    // This type does not derive from std::exception, so the handler below cannot swallow it; the
    // caller gets the charge's own exception and no partial data.
    Data.clear();
    std::rethrow_exception(refused.Error);
  } catch (const std::exception&) {
    // A failure while reading or decoding still answers true, with empty data; false is kept for
    // objects that are no stream.
    Data.clear();
    return true;
  }
}

std::string TPDFSource::DecodeStream(const std::string& DictText, const std::string& Raw, std::size_t MaxSize,
                                     const TDecodeCharge& Charge)
{
  try {
    QPDFObjectHandle dict = QPDFObjectHandle::parse(DictText);
    // Text that parses to something other than a dictionary names no filter, so Raw passes
    // through; text that does not parse throws and gives an empty result.
    if (!dict.isDictionary())
      return Capped(Raw, MaxSize);
    return DecodeWith(dict.getKey("/Filter"), dict.getKey("/DecodeParms"), Raw, MaxSize, Charge);
  } catch (const TChargeRefused& refused) {
    std::rethrow_exception(refused.Error);
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace html
