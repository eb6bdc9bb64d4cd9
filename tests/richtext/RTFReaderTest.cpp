#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "Common/xStreams.h"
#include "html/image/htImage.h"
#include "import/base/htRTFShared.h"
#include "richtext/RVGrConvert.h"
#include "richtext/RVRTF.h"
#include "richtext/RVRtfBody.h"
#include "richtext/RichTextUnits.h"

using namespace richtext;

namespace {

char PosChar(TRVRTFPosition p) { return p == rtf_ts_NewPara ? 'P' : p == rtf_ts_NewLine ? 'L' : 'C'; }

std::string Narrow(const String& s)
{
  std::string r;
  for (char16_t c : s) {
    if (c < 128) {
      r += static_cast<char>(c);
    } else {
      char buf[12];
      std::snprintf(buf, sizeof buf, "<%04X>", static_cast<unsigned>(c));
      r += buf;
    }
  }
  return r;
}

// A reader whose handlers write every run as "<position>:<text>" (UTF-16 runs as "U<position>:").
struct Recorder {
  TRVRTFReader reader;
  std::vector<std::string> runs;
  bool ok = false;

  explicit Recorder(bool unicode = true)
  {
    reader.OnNewText = [this](const std::string& t, TRVRTFPosition p) { runs.push_back(std::string(1, PosChar(p)) + ":" + t); };
    if (unicode)
      reader.OnNewUnicodeText = [this](const String& t, TRVRTFPosition p) {
        runs.push_back(std::string("U") + PosChar(p) + ":" + Narrow(t));
      };
  }
  Recorder& Read(const std::string& rtf)
  {
    qvx::TMemoryStream s(rtf);
    ok = reader.ReadFromStream(s);
    return *this;
  }
  std::string Joined() const
  {
    std::string r;
    for (const auto& run : runs) r += (r.empty() ? "" : "|") + run;
    return r;
  }
};

std::string ReadFile(const std::string& path)
{
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string Hex(std::string_view bytes)
{
  static const char* digits = "0123456789abcdef";
  std::string r;
  for (unsigned char b : bytes) {
    r += digits[b >> 4];
    r += digits[b & 15];
  }
  return r;
}

}  // namespace

// The tokenizer: groups, control words, hex and Unicode characters, one table of cases.
TEST(RTFReader, Tokenizer)
{
  struct Case {
    const char* rtf;
    bool unicode;
    TRVRTFErrorCode code;
    const char* runs;
  };
  const Case cases[] = {
      {"{\\rtf1 abc}xyz", true, rtf_ec_OK, "P:abc"},
      {"{\\rtf1 abc", true, rtf_ec_UnmatchedBrace, "P:abc"},  // the run read before the damage is kept
      {"{\\rtf1 a}}", true, rtf_ec_OK, "P:a"},
      {"{\\rtf1 a\\", true, rtf_ec_EndOfFile, ""},
      {"{\\rtf1 \\'4\n1}", true, rtf_ec_OK, "P:A"},
      {"{\\rtf1 \\'4g}", true, rtf_ec_InvalidHex, ""},
      {"{\\rtf1 \\uc1\\u8364?}", true, rtf_ec_OK, "UP:<20AC>"},
      {"{\\rtf1 \\uc2\\u8364\\'80\\'81x}", true, rtf_ec_OK, "UP:<20AC>|C:x"},
      {"{\\rtf1 \\u8364{?}}", true, rtf_ec_OK, "UP:<20AC>|C:?"},
      {"{\\rtf1 \\u-3913?}", true, rtf_ec_OK, "UP:<F0B7>"},
      {"{\\rtf1 \\u8364?}", false, rtf_ec_OK, "P:?"},
      {"{\\rtf1 \\uc1\\u8364\\par b}", true, rtf_ec_OK, "UP:<20AC>|C:b"},
      {"{\\rtf1 \\zwbo}", true, rtf_ec_OK, "UP:<200C>"},
      {"{\\rtf1 \\foo text}", true, rtf_ec_OK, "P:text"},
      {"{\\rtf1 a{\\*\\foo text}b}", true, rtf_ec_OK, "P:ab"},
      {"{\\rtf1 \\bullet}", false, rtf_ec_OK, "P:\x95"},
  };
  for (const Case& c : cases) {
    Recorder r(c.unicode);
    r.Read(c.rtf);
    EXPECT_EQ(r.reader.ErrorCode(), c.code) << c.rtf;
    EXPECT_EQ(r.Joined(), c.runs) << c.rtf;
  }
}

TEST(RTFReader, ParameterDefaultsAndOverflow)
{
  Recorder r;
  std::vector<int> sizes;
  r.reader.OnNewText = [&](const std::string&, TRVRTFPosition) { sizes.push_back(r.reader.GetCurCharProps().FSizeDoubleNormal); };
  r.Read("{\\rtf1\\fs30 a\\fs b\\fs3000000000 c\\paperh\\ulnone5 d}");
  EXPECT_EQ(sizes, (std::vector<int>{30, 24, 0, 0}));
  EXPECT_EQ(r.reader.DocProps().FPaperHeightTw, 15840);
}

// The information group's title, author and comment reach the document's
// properties; outside \info the same words are skipped.
TEST(RTFReader, InformationGroupKeepsTitleAndAuthor)
{
  Recorder r;
  r.Read("{\\rtf1{\\info{\\title Quarterly \\'e9t\\'e9}{\\author Ann Lee}{\\doccomm Draft}}{\\title Stray}text}");
  EXPECT_EQ(r.reader.DocProps().FTitle, u"Quarterly \u00e9t\u00e9");
  EXPECT_EQ(r.reader.DocProps().FAuthor, u"Ann Lee");
  EXPECT_EQ(r.Joined(), "P:text");
}

// Three bytes of \bin data inside a picture are data, not syntax.
TEST(RTFReader, BinaryPictureData)
{
  Recorder r;
  std::string data;
  r.reader.OnNewPicture = [&](TRVRTFPicture* p, std::unique_ptr<TRVGraphic>, TRVRTFPosition, const String&, bool&) {
    if (p) data = p->FData;
  };
  r.Read("{\\rtf1{\\pict\\pngblip\\bin3 {}}}x}");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(data, "{}}");
  EXPECT_EQ(r.Joined(), "P:x");
  // the bad picture became the invalid-picture image, with a warning
  EXPECT_EQ(r.reader.Warnings().size(), 1u);
}

TEST(RTFReader, Runs)
{
  struct Case {
    const char* rtf;
    bool tabAlone;
    const char* runs;
  };
  const Case cases[] = {
      {"{\\rtf1 Hello\\par\\par World}", false, "P:Hello|P:|P:World"},
      {"{\\rtf1 Hello\\b\\par World}", false, "P:Hello|P:World"},
      {"{\\rtf1 A\\line B}", false, "P:A|L:B"},
      {"{\\rtf1 a\\u8364?b}", false, "P:a|UC:<20AC>|C:b"},
      {"{\\rtf1 a\\tab b}", true, "P:a|C:\t|C:b"},
      {"{\\rtf1 a\\tab b}", false, "P:a\tb"},
  };
  for (const Case& c : cases) {
    Recorder r;
    r.reader.FTabAsSeparateChar = c.tabAlone;
    r.Read(c.rtf);
    EXPECT_TRUE(r.ok) << c.rtf;
    EXPECT_EQ(r.Joined(), c.runs) << c.rtf;
  }
}

// Character properties at the moment of a run, one table of keyword cases.
TEST(RTFReader, ColourAndCharacterProperties)
{
  const std::string table = "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}";
  struct Case {
    std::string body;
    TColor color;
    TColor back;
  };
  const Case cases[] = {
      {"\\cf1 x", 0x0000FF, clNone},
      {"\\cf1\\cf0 x", clWindowText, clNone},
      {"\\cf1\\cf2 x", clWindowText, clNone},
      {"\\cf1\\cf3 x", 0x0000FF, clNone},
      {"\\highlight3 x", clWindowText, 0xFFFF00},
      {"\\chcbpat0 x", clWindowText, clNone},
  };
  for (const Case& c : cases) {
    Recorder r;
    TColor color = 0, back = 0;
    r.reader.OnNewText = [&](const std::string&, TRVRTFPosition) {
      color = r.reader.GetCurCharProps().FColor;
      back = r.reader.GetCurCharProps().FBackColor;
    };
    r.Read(table + c.body + "}");
    EXPECT_TRUE(r.ok) << c.body;
    EXPECT_EQ(color, c.color) << c.body;
    EXPECT_EQ(back, c.back) << c.body;
  }
}

// Colour components are clamped: \red-1 is 0 and \red300 is 255, never a system colour.
TEST(RTFReader, ColourComponentsClamped)
{
  Recorder r;
  r.Read("{\\rtf1{\\colortbl;\\red-1\\green300\\blue0;\\red300;}x}");
  EXPECT_TRUE(r.ok);
  ASSERT_EQ(r.reader.ColorTable().Count(), 3);
  EXPECT_EQ(r.reader.ColorTable()[1], 0x00FF00u);
  EXPECT_EQ(r.reader.ColorTable()[2], 0x0000FFu);
}

// The end of the read deletes a colour only when the table has one.
TEST(RTFReader, NoColourTableReadsToTheEnd)
{
  Recorder r;
  r.Read("{\\rtf1 plain}");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.reader.ColorTable().Count(), 0);
}

TEST(RTFReader, ParagraphAndBorderProperties)
{
  Recorder r;
  std::vector<TRVRTFParaProperties> paras;
  r.reader.OnNewText = [&](const std::string&, TRVRTFPosition) { paras.push_back(r.reader.GetCurParaProps()); };
  r.Read("{\\rtf1\\outlinelevel0 a\\par\\pard\\outlinelevel b\\par\\pard\\box\\brdrs c\\par\\pard\\brdrt\\brdrs\\brdrw20 d}");
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(paras.size(), 4u);
  EXPECT_EQ(paras[0].FOutlineLevel, 1);
  EXPECT_EQ(paras[1].FOutlineLevel, 0);
  for (TRVRTFSideEx s : {rtf_side_Left, rtf_side_Top, rtf_side_Right, rtf_side_Bottom}) {
    ASSERT_NE(paras[2].FBorder->Side(s), nullptr);
    EXPECT_EQ(paras[2].FBorder->Side(s)->FBorderType, rtf_brdr_SingleThickness);
    EXPECT_EQ(paras[2].FBorder->Side(s)->FWidthEMU, 6350);
  }
  EXPECT_EQ(paras[3].FBorder->Side(rtf_side_Top)->FWidthEMU, 12700);
  EXPECT_EQ(paras[3].FBorder->Side(rtf_side_Left), nullptr);
}

TEST(RTFReader, CellWidthsAndRowHeight)
{
  Recorder r;
  std::vector<TRVRTFCellProperties> cells;
  TRVRTFRowProperties row;
  r.reader.OnTable = [&](TRVRTFTableEventKind k, bool&) {
    if (k == rvf_tbl_RowEnd) row = r.reader.GetCurRowProps();
  };
  r.Read("{\\rtf1\\trowd\\trrh-400\\clftsWidth2\\clwWidth2500\\cellx1000\\cellx2000\\intbl a\\cell b\\cell\\row\\pard x}");
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(row.FCellProps.size(), 2u);
  EXPECT_EQ(row.FCellProps[0].FBestWidth, -2500);
  EXPECT_EQ(row.FCellProps[1].FRightBoundaryTw, 2000);
  EXPECT_TRUE(row.FExactHeight);
  EXPECT_EQ(row.FHeightTw, 400);
}

// Cell words after a row end (before any \trowd) describe a new cell of the
// next row, not the last cell of the row before: read cleanly as a body too.
TEST(RTFReader, CellWordsAfterARowEndStartANewCell)
{
  struct TCase {
    const char* Rtf;
    const char* Text;
  };
  const TCase cases[] = {
      {"{\\rtf1 \\clbrdrr\\brdrw10\\cellx100\\trowd\\row\\brdrw10}", ""},
      {"{\\rtf1 \\clbrdrr\\brdrw10\\cellx100\\trowd\\nestrow\\brdrw10}", ""},
      {"{\\rtf1 \\trowd\\row\\cellx100 x}", "x"},
      {"{\\rtf1 \\trowd\\nestrow\\clshdng100 x}", "x"},
      // A list table opened inside a list or an override empties the table it is in.
      {"{\\rtf1{\\*\\listtable{\\list{\\*\\listtable}{\\listlevel\\levelnfc0}}} x}", "x"},
      {"{\\rtf1{\\*\\listoverridetable{\\listoverride{\\*\\listoverridetable}{\\lfolevel\\listoverridestartat}}} x}", "x"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Rtf);
    Recorder r;
    EXPECT_TRUE(r.Read(c.Rtf).ok);
    EXPECT_NE(r.Joined().find(c.Text), std::string::npos) << r.Joined();
    EXPECT_NE(RtfBodyToHtml(c.Rtf).find(String(c.Text, c.Text + std::strlen(c.Text))), String::npos);
  }

  Recorder r;
  std::vector<TRVRTFRowProperties> rows;
  r.reader.OnTable = [&](TRVRTFTableEventKind k, bool&) {
    if (k == rvf_tbl_RowEnd) rows.push_back(r.reader.GetCurRowProps());
  };
  r.Read("{\\rtf1\\trowd\\cellx1000\\intbl a\\cell\\row\\clbrdrr\\brdrw10\\cellx2000\\intbl b\\cell c\\cell\\row}");
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(rows[1].FCellProps.size(), 2u);
  EXPECT_EQ(rows[1].FCellProps[0].FRightBoundaryTw, 1000);
  EXPECT_EQ(rows[1].FCellProps[1].FRightBoundaryTw, 2000);
  EXPECT_GT(rows[1].FCellProps[1].FBorder.GetSides(rtf_side_Right).FWidthEMU, 0);
}

// Lengths are stored within 22 inches and font sizes within 1,638 pt, their
// sign kept (pixel lengths likewise, before they become twips); numbers that
// are no length stay as given.
TEST(RTFReader, LengthsAndSizesAreStoredWithinTheirClamps)
{
  using TGet = std::function<std::int64_t(TRVRTFReader&)>;
  const TGet size = [](TRVRTFReader& R) { return R.GetCurCharProps().FSizeDoubleNormal; };
  const TGet row = [](TRVRTFReader& R) { return R.GetCurRowProps().FHeightTw; };
  struct Case {
    const char* keywords;
    TGet get;
    std::int64_t stored;
  };
  const Case cases[] = {
      {"\\fs2147483647", size, 3276},
      {"\\fs-2147483647", size, -3276},
      {"\\fs3276", size, 3276},
      {"\\up2147483647", [](TRVRTFReader& R) { return R.GetCurCharProps().FVShiftPt; }, 3276},
      {"\\li2147483647", [](TRVRTFReader& R) { return R.GetCurParaProps().FLeftIndentTw; }, 31680},
      {"\\sb-2147483647", [](TRVRTFReader& R) { return R.GetCurParaProps().FSpaceBeforeTw; }, -31680},
      {"\\sa31680", [](TRVRTFReader& R) { return R.GetCurParaProps().FSpaceAfterTw; }, 31680},
      {"\\trowd\\trrh2147483647\\cellx1000\\intbl", row, 31680},
      {"\\trowd\\trrh-2147483647\\cellx1000\\intbl", row, 31680},
      {"\\trowd\\trgaph2147483647\\cellx1000\\intbl", [](TRVRTFReader& R) { return R.GetCurRowProps().FGapHTw; },
       31680},
      {"\\trowd\\cellx2147483647\\intbl",
       [](TRVRTFReader& R) { return R.GetCurRowProps().FCellProps[0].FRightBoundaryTw; }, 31680},
      {"\\trowd\\vuzudedecbw2147483647\\cellx1000\\intbl",
       [](TRVRTFReader& R) { return R.GetCurRowProps().FCellProps[0].FBestWidth; }, 31680},
      {"\\lang2147483647", [](TRVRTFReader& R) { return R.GetCurCharProps().FLanguage; }, 2147483647},
  };
  for (const Case& c : cases) {
    Recorder r;
    std::int64_t stored = 0;
    r.reader.OnNewText = [&](const std::string&, TRVRTFPosition) { stored = c.get(r.reader); };
    r.Read(std::string("{\\rtf1") + c.keywords + " x}");
    EXPECT_TRUE(r.ok) << c.keywords;
    EXPECT_EQ(stored, c.stored) << c.keywords;
  }
  Recorder r;
  int goalW = 0, goalH = 0;
  r.reader.OnNewPicture = [&](TRVRTFPicture* p, std::unique_ptr<TRVGraphic>, TRVRTFPosition, const String&, bool&) {
    if (p) std::tie(goalW, goalH) = std::pair(p->FPicWGoalTw, p->FPicHGoalTw);
  };
  r.Read("{\\rtf1{\\pict\\pngblip\\picwgoal2147483647\\pichgoal-2147483647 00}}");
  EXPECT_EQ(goalW, 31680);
  EXPECT_EQ(goalH, -31680);
}

TEST(RTFReader, FontTableAndStyleSheet)
{
  Recorder r;
  int levelHeading = -1, levelCapital = -1;
  r.reader.OnStyleSheet = [&] {
    for (int i = 0; i < r.reader.StyleSheet().Count(); ++i) {
      const auto& e = r.reader.StyleSheet()[i];
      if (e.FName == u"heading 1") levelHeading = e.FParaProps.FOutlineLevel;
      if (e.FName == u"Heading 1") levelCapital = e.FParaProps.FOutlineLevel;
    }
  };
  r.Read("{\\rtf1{\\fonttbl{\\f0\\fcharset204 Times New Roman Cyr;}{\\f1\\fcharset0 Arial Cyr;}{\\f2 Symbol;}}"
         "{\\stylesheet{\\s1 heading 1;}{\\s2 Heading 1;}}\\s1 x\\ls5 y}");
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.reader.FontTable().Count(), 3);
  EXPECT_EQ(r.reader.FontTable()[0].Name, u"Times New Roman");
  EXPECT_EQ(r.reader.FontTable()[1].Name, u"Arial Cyr");
  EXPECT_EQ(r.reader.FontTable()[2].Name, u"Symbol");
  EXPECT_EQ(levelHeading, 1);
  EXPECT_EQ(levelCapital, 0);
  EXPECT_EQ(r.reader.GetCurParaProps().FListOverrideIndex, -1);
}

// A level index above 8 is clamped; a format override makes a list of its own.
TEST(RTFReader, ListsAndOverrides)
{
  Recorder r;
  int level = -1;
  r.reader.OnNewText = [&](const std::string&, TRVRTFPosition) { level = r.reader.GetCurParaProps().FListLevel; };
  r.Read("{\\rtf1{\\*\\listtable{\\list\\listid7{\\listlevel\\levelnfc0}{\\listlevel\\levelnfc0}{\\listlevel\\levelnfc0}}}"
         "{\\*\\listoverridetable{\\listoverride\\listid7\\listoverridecount3{\\lfolevel}{\\lfolevel}"
         "{\\lfolevel\\listoverrideformat1{\\listlevel\\levelnfc23}}\\ls1}{\\listoverride\\listid7\\ls2}}"
         "\\ls1\\ilvl40 x}");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(level, 8);
  auto& lists = r.reader.ListTable();
  auto& overrides = r.reader.ListOverrideTable();
  ASSERT_EQ(lists.size(), 1u);
  ASSERT_EQ(overrides.size(), 2u);
  r.reader.CreateListsFromOverrides();
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(overrides[0].FListIndex, 1);
  EXPECT_EQ(overrides[1].FListIndex, 0);
  ASSERT_EQ(lists[1].Levels.size(), 3u);
  EXPECT_EQ(lists[1].Levels[2].FListType, rtf_pn_Bullet);
  EXPECT_EQ(lists[1].Levels[1].FListType, rtf_pn_Decimal);
  EXPECT_EQ(lists[0].Levels[2].FListType, rtf_pn_Decimal);
  EXPECT_EQ(lists[0].Get(40).FLeftIndentTw, 720 * 6);
}

// Lists by \listid and overrides by \ls: the first of an id wins; a list
// whose id is given twice is found by its last id only; an unknown id gives -1.
TEST(RTFReader, ListsAndOverridesFoundByIdAndNumber)
{
  Recorder r;
  r.Read("{\\rtf1{\\*\\listtable{\\list\\listid5}{\\list\\listid5}{\\list\\listid3\\listid4}{\\list\\listid3}}"
         "{\\*\\listoverridetable{\\listoverride\\listid5\\ls1}{\\listoverride\\listid3\\ls1}"
         "{\\listoverride\\listid9\\ls2\\ls6}} x}");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.reader.FindList(5), 0);
  EXPECT_EQ(r.reader.FindList(4), 2);
  EXPECT_EQ(r.reader.FindList(3), 3);
  EXPECT_EQ(r.reader.FindList(0), -1);
  EXPECT_EQ(r.reader.FindListOverride(1), 0);
  EXPECT_EQ(r.reader.FindListOverride(6), 2);
  EXPECT_EQ(r.reader.FindListOverride(2), -1);
  const auto& overrides = r.reader.ListOverrideTable();
  ASSERT_EQ(overrides.size(), 3u);
  EXPECT_EQ(overrides[0].FListIndex, 0);
  EXPECT_EQ(overrides[1].FListIndex, 3);
  EXPECT_EQ(overrides[2].FListIndex, -1);
}

TEST(RTFReader, Fields)
{
  Recorder r;
  bool hyper = false;
  String hyperCode;
  std::vector<TRVRTFPageNumberType> pages;
  String seqName;
  TRVRTFSeqType seqType = rtf_seqLowerAlpha;
  bool seqReset = false;
  int seqStart = 0;
  std::vector<String> others;
  r.reader.OnNewText = [&](const std::string& t, TRVRTFPosition p) {
    r.runs.push_back(std::string(1, PosChar(p)) + ":" + t);
    if (t == "link") {
      hyper = r.reader.IsCurHypertext();
      hyperCode = r.reader.GetCurHypertextFieldCode();
    }
  };
  r.reader.OnNewPageNumber = [&](TRVRTFPosition, TRVRTFPageNumberType t) { pages.push_back(t); };
  r.reader.OnNewSeq = [&](TRVRTFPosition, const String& name, TRVRTFSeqType t, bool reset, int start) {
    seqName = name;
    seqType = t;
    seqReset = reset;
    seqStart = start;
  };
  r.reader.OnField = [&](const String& code, const String&, TRVRTFPosition&, bool first, TRVRTFFieldResultMode&) {
    if (first) others.push_back(code);
  };
  r.Read("{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}"
         "{\\field{\\*\\fldinst PAGE \\\\* ROMAN}{\\fldrslt 4}}"
         "{\\field{\\*\\fldinst SEQ Figure \\\\* ARABIC \\\\r 3}{\\fldrslt 1}}"
         "{\\field{\\*\\fldinst PAGEREF x}{\\fldrslt 7}}"
         "{\\field{\\*\\fldinst SYMBOL x}{\\fldrslt s}}}");
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(hyper);
  EXPECT_EQ(hyperCode, u"HYPERLINK \"x\"");
  EXPECT_EQ(pages, (std::vector<TRVRTFPageNumberType>{rtf_pntUpperRoman}));
  EXPECT_EQ(seqName, u"Figure");
  EXPECT_EQ(seqType, rtf_seqDecimal);
  EXPECT_TRUE(seqReset);
  EXPECT_EQ(seqStart, 3);
  // Fields left unhandled, the SYMBOL field without a number among them, go to
  // OnField; their results are read.
  EXPECT_EQ(others, (std::vector<String>{u"HYPERLINK \"x\"", u"PAGEREF x", u"SYMBOL x"}));
  EXPECT_EQ(r.Joined(), "P:link|C:7|C:s");
}

// INCLUDEPICTURE opens no file: only a handler answers, else the result is read.
TEST(RTFReader, IncludePictureLoadsNoFile)
{
  InitRichTextUnits();
  const std::string rtf = "{\\rtf1{\\field{\\*\\fldinst INCLUDEPICTURE \"/etc/passwd\"}{\\fldrslt r}}}";
  Recorder r;
  int pictures = 0;
  r.reader.OnNewPicture = [&](TRVRTFPicture*, std::unique_ptr<TRVGraphic>, TRVRTFPosition, const String&, bool&) { ++pictures; };
  r.Read(rtf);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(pictures, 0);
  EXPECT_EQ(r.Joined(), "P:r");

  Recorder h;
  String asked, named;
  h.reader.OnImportPicture = [&](const String& location, std::unique_ptr<TRVGraphic>& g, bool&) {
    asked = location;
    g = CreateInvalidPicture();
  };
  h.reader.OnNewPicture = [&](TRVRTFPicture*, std::unique_ptr<TRVGraphic> g, TRVRTFPosition, const String& name, bool& ins) {
    named = name;
    ins = g != nullptr;
  };
  h.Read(rtf);
  EXPECT_TRUE(h.ok);
  EXPECT_EQ(asked, u"/etc/passwd");
  EXPECT_EQ(named, u"/etc/passwd");
  EXPECT_EQ(h.Joined(), "");
}

TEST(RTFReader, Pictures)
{
  InitRichTextUnits();
  const std::string png = ReadFile(QVX_FIXTURES "/image/png/rgb.png");
  ASSERT_GT(png.size(), 44u);
  struct Seen {
    int w, h, sw, sh;
    bool hasRecord;
  };
  std::vector<Seen> seen;
  Recorder r;
  r.reader.OnNewPicture = [&](TRVRTFPicture* p, std::unique_ptr<TRVGraphic> g, TRVRTFPosition, const String&, bool& ins) {
    seen.push_back({g ? g->Width : -1, g ? g->Height : -1, p ? p->SuggestedWidthTw : 0, p ? p->SuggestedHeightTw : 0,
                    p != nullptr});
    ins = true;
  };
  r.Read("{\\rtf1{\\pict\\pngblip\\picw16\\pich8 " + Hex(png) +
         "}{\\pict\\wmetafile8\\picw2540\\pich1270 0100}{\\pict\\wmetafile8\\picw2540\\pich1270\\picwgoal100\\pichgoal50 0100}"
         "{\\pict\\pngblip 00112233}after}");
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].w, 16);
  EXPECT_EQ(seen[0].h, 8);
  EXPECT_EQ(seen[1].sw, 1440);
  EXPECT_EQ(seen[1].sh, 720);
  EXPECT_EQ(seen[2].sw, 100);
  EXPECT_EQ(seen[2].sh, 50);
  // a bad picture becomes the 32 x 32 invalid-picture image and the body goes on
  EXPECT_EQ(seen[3].w, 32);
  EXPECT_EQ(r.reader.Warnings().size(), 1u);
  EXPECT_EQ(r.Joined(), "C:after");
}

// A \dibitmap picture is a DIB without its file header: the header made for
// it points past the information header and palette to the pixels, and
// palette colours come out as the rows of a 24-bit bitmap do.
TEST(RTFReader, DeviceIndependentBitmapsDecodeToTheirPixels)
{
  html::THtDocumentConverter::RegisterImageConverter(std::make_shared<html::THtImageConverter>());
  const auto le = [](std::uint32_t v, int n) {
    std::string b;
    for (int i = 0; i < n; ++i) b += static_cast<char>(v >> (8 * i));
    return b;
  };
  // 2 x 1 pixels: a 40-byte information header, then the palette and rows.
  const auto dib = [&](int bits, int colors, const std::string& palette, const std::string& row) {
    return le(40, 4) + le(2, 4) + le(1, 4) + le(1, 2) + le(bits, 2) + std::string(16, '\0') + le(colors, 4) +
           le(0, 4) + palette + row;
  };
  const struct {
    const char* Name;
    std::string Dib;
  } cases[] = {
      {"24-bit", dib(24, 0, "", std::string("\0\0\xFF\xFF\0\0\0\0", 8))},                  // red, blue
      {"8-bit, two colours", dib(8, 2, std::string("\xFF\0\0\0\0\0\xFF\0", 8), std::string("\1\0\0\0", 4))},  // blue, red palette
  };
  for (const auto& c : cases) {
    std::vector<std::unique_ptr<TRVGraphic>> seen;
    Recorder r;
    r.reader.OnNewPicture = [&](TRVRTFPicture*, std::unique_ptr<TRVGraphic> g, TRVRTFPosition, const String&, bool& ins) {
      seen.push_back(std::move(g));
      ins = true;
    };
    r.Read("{\\rtf1{\\pict\\dibitmap0\\picw2\\pich1 " + Hex(c.Dib) + "}}");
    ASSERT_EQ(seen.size(), 1u) << c.Name;
    ASSERT_TRUE(seen[0]) << c.Name;
    html::THtBitmapData pixels;
    ASSERT_TRUE(DecodeGraphicPixels(*seen[0], pixels)) << c.Name;
    EXPECT_EQ(pixels.GetPixel(0, 0) & 0xFFFFFF, 0xFF0000u) << c.Name;
    EXPECT_EQ(pixels.GetPixel(1, 0) & 0xFFFFFF, 0x0000FFu) << c.Name;
  }
  html::THtDocumentConverter::UnRegisterImageConverter();
}

TEST(RTFReader, MetafileWrappingABitmapBecomesTheBitmap)
{
  // A WMF of one STRETCHDIB record over a 1 x 1, 24-bit DIB.
  std::string dib = Hex(std::string("\x28\0\0\0\x01\0\0\0\x01\0\0\0\x01\0\x18\0", 16) + std::string(24, '\0')) +
                    "0000ff00";
  const std::string header = "010009000003" "00000000" "0000" "00000000" "0000";
  const std::string record = "24000000" "430f" "2000cc00" "0000" "01000100" "00000000" "01000100" "00000000";
  const std::string wmf = header + record + dib + "030000000000";
  for (const bool extract : {true, false}) {
    Recorder r;
    r.reader.ExtractMetafileBitmaps = extract;
    std::vector<TRVGraphicType> kinds;
    r.reader.OnNewPicture = [&](TRVRTFPicture*, std::unique_ptr<TRVGraphic> g, TRVRTFPosition, const String&, bool& ins) {
      kinds.push_back(g ? g->Type : rvgtOther);
      ins = true;
    };
    r.Read("{\\rtf1{\\pict\\wmetafile8\\picw2540\\pich1270 " + wmf + "}}");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(kinds, std::vector<TRVGraphicType>{extract ? rvgtBitmap : rvgtMetafile});
  }
}

TEST(RTFReader, SecondHeaderIsSkipped)
{
  Recorder r;
  std::vector<std::string> events;
  r.reader.OnHeaderFooter = [&](TRVRTFHeaderFooterType t, bool starting, bool&) {
    events.push_back(std::to_string(t) + (starting ? "+" : "-"));
  };
  r.Read("{\\rtf1{\\header one}{\\header two}body}");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(events, (std::vector<std::string>{"1+", "1-"}));
  EXPECT_EQ(r.Joined(), "P:one|C:body");
}

// With tables ignored, a table left open in a header is closed without a table handler.
TEST(RTFReader, OpenTableInHeaderWithoutTableHandler)
{
  Recorder r;
  r.reader.OnHeaderFooter = [](TRVRTFHeaderFooterType, bool, bool&) {};
  r.Read("{\\rtf1{\\header\\intbl x\\cell}body}");
  ASSERT_TRUE(r.ok);
  EXPECT_NE(r.Joined().find("body"), std::string::npos) << r.Joined();
}

TEST(RTFReader, FieldCommandValue)
{
  int start = 0, len = 0;
  EXPECT_EQ(GetFieldCommandValueEx(u"HYPERLINK \"a b\" \\o \"t\"", start, len, true), u"a b");
  EXPECT_EQ(start, 11);
  EXPECT_EQ(len, 5);
  EXPECT_EQ(GetFieldCommandValueEx(u"REF \\h name", start, len, true), u"name");
  EXPECT_EQ(GetFieldCommandValueEx(u"REF \\h name", start, len, false), u"");
}

// Hostile nesting: deep groups are skipped with a warning; a row copied into
// many groups is shared, not copied; table nesting stops at 64.
TEST(RTFReader, HostileNestingIsBounded)
{
  Recorder deep;
  deep.Read("{\\rtf1 a" + std::string(100000, '{') + "x" + std::string(100000, '}') + "b}");
  EXPECT_TRUE(deep.ok);
  EXPECT_EQ(deep.Joined(), "P:a|C:b");
  EXPECT_EQ(deep.reader.Warnings().size(), 1u);

  std::string rows = "{\\rtf1\\trowd";
  for (int i = 0; i < 1000; ++i) rows += "\\cellx" + std::to_string(100 * (i + 1));
  for (int i = 0; i < 10000; ++i) rows += "{\\b x}";
  rows += "}";
  Recorder wide;
  int starts = 0;
  wide.reader.OnTable = [&](TRVRTFTableEventKind k, bool&) { starts += k == rvf_tbl_TableStart; };
  wide.Read(rows);
  EXPECT_TRUE(wide.ok);

  Recorder nested;
  nested.reader.OnTable = [&](TRVRTFTableEventKind k, bool&) { starts += k == rvf_tbl_TableStart; };
  nested.Read("{\\rtf1\\intbl\\itap1000000 x}");
  EXPECT_TRUE(nested.ok);
  EXPECT_EQ(starts, html::kMaxRTFTableNesting);
}

// Readers on eight threads start together; the keyword table is sorted once.
TEST(RTFReader, EightThreadsStartTogether)
{
  std::atomic<int> good{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      while (!go) std::this_thread::yield();
      Recorder r;
      r.Read("{\\rtf1\\b bold\\b0\\par\\i it}");
      if (r.ok && r.Joined() == "P:bold|P:it") ++good;
    });
  go = true;
  for (auto& th : threads) th.join();
  EXPECT_EQ(good.load(), 8);
}

// Progress: reported for inputs above 20480 bytes, once per 500 blocks read.
TEST(RTFReader, ProgressOfLongInputs)
{
  std::vector<int> stages;
  int running = 0;
  Recorder r;
  r.reader.OnProgress = [&](TRVRTFProgressStage s, int percent) {
    stages.push_back(s);
    if (s == rvprtfprRunning) {
      EXPECT_GT(percent, 0);
      EXPECT_LE(percent, 100);
      ++running;
    }
  };
  r.Read("{\\rtf1 " + std::string(4096 * 1200, 'x') + "}");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(stages.front(), rvprtfprStarting);
  EXPECT_EQ(stages.back(), rvprtfprEnding);
  EXPECT_EQ(running, 2);

  Recorder small;
  bool called = false;
  small.reader.OnProgress = [&](TRVRTFProgressStage, int) { called = true; };
  small.Read("{\\rtf1 short}");
  EXPECT_FALSE(called);
}

// A SYMBOL field inserts its character in its font and size; its result, the
// same character as the writer drew it, is skipped.
TEST(RTFReader, SymbolFieldInsertsItsCharacter)
{
  Recorder r(false);
  std::vector<std::pair<String, int>> fonts;
  r.reader.OnNewText = [&](const std::string& t, TRVRTFPosition p) {
    r.runs.push_back(std::string(1, PosChar(p)) + ":" + t);
    fonts.emplace_back(r.reader.GetCurCharProps().FFontNameDef, r.reader.GetCurCharProps().FSizeDoubleNormal);
  };
  r.Read("{\\rtf1{\\field{\\*\\fldinst SYMBOL 183 \\\\f \"Symbol\" \\\\s 10.5}{\\fldrslt x}}}");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.Joined(), "P:\xB7");
  ASSERT_EQ(fonts.size(), 1u);
  EXPECT_EQ(fonts[0], (std::pair<String, int>{u"Symbol", 21}));
}

// Paragraph markers of \pn groups reach the paragraph when the group closes.
TEST(RTFReader, ParagraphMarker)
{
  Recorder r;
  std::unique_ptr<TRVRTFMarkerProperties> marker;
  r.reader.OnNewText = [&](const std::string&, TRVRTFPosition) {
    const auto& p = r.reader.GetCurParaProps();
    if (p.FMarkerProps) marker = std::make_unique<TRVRTFMarkerProperties>(*p.FMarkerProps);
  };
  r.Read("{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\*\\pn\\pnlvlbody\\pnucrm\\pnstart4\\pnfs21{\\pntxta .}}item}");
  ASSERT_TRUE(r.ok);
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(marker->FLevel, 10);
  EXPECT_EQ(marker->FListType, rtf_pn_UpperRoman);
  EXPECT_EQ(marker->FStart, 4);
  EXPECT_EQ(marker->FFontSize, 10);
  EXPECT_EQ(marker->FTextAfter, u".");
  EXPECT_TRUE(r.reader.IsMarkerValid(*marker) == (marker->FFontIndex >= 0));
}

TEST(RTFReader, ReadFromFile)
{
  Recorder r;
  EXPECT_FALSE(r.reader.ReadFromFile(u"/nonexistent/h100/none.rtf"));
  EXPECT_EQ(r.reader.ErrorCode(), rtf_ec_FileOpenError);
  const std::string path = testing::TempDir() + "h100-read.rtf";
  std::ofstream(path, std::ios::binary) << "{\\rtf1 file}";
  EXPECT_TRUE(r.reader.ReadFromFile(String(path.begin(), path.end())));
  EXPECT_EQ(r.Joined(), "P:file");
  std::remove(path.c_str());
}
