/*
 * Maps the RTF control words to what the reader should do with them, and limits the numbers that
 * come with them. Short constexpr builders turn each word into a table entry that says what kind
 * of word it is, which destination, property or character it stands for, and which number goes
 * with it. The table is written by topic and sorted in place on first use, so every search has to
 * go through SortedKeywordTable. Once an entry is found, StoredValue uses the unit its builder
 * gave it to clamp the value.
 */
#include "richtext/RVRTFKeywords.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "import/base/htWordHelpers.h"
#include "richtext/RVFloatingPos.h"

namespace richtext::rtfkw {

namespace {

// A word that stands for one plain character, whose code goes into Idx. A backslash before a raw
// line break is a word too and gives 10, the same as par, while line gives 13. Idx has a different
// meaning for each kind of entry, so Kwd must be looked at before it: 0 is dUpr for a destination,
// pObjType for a property and sBin for a special word.
constexpr TRVRTFsymbol C(std::string_view k, int code) { return {k, 0, false, rtf_kwd_Char, code, rtf_af_None}; }
// A character outside ASCII, with two codes: the UTF-16 unit goes into DefValue and the
// single-byte fallback into Idx. For bullet these are 0x2022 and 149, its Windows-1252 byte. Where
// no such byte exists the fallback is a near match, such as a plain hyphen for 0x2011 or a blank
// for the wide spaces, or 0 for the zero-width characters.
constexpr TRVRTFsymbol W(std::string_view k, int unit, int fallback)
{
  return {k, unit, false, rtf_kwd_WideChar, fallback, rtf_af_None};
}
// A word that opens a destination. Several words may share one: pntext and listtext both lead to
// dMarkerText, and groups handled alike, such as comment and revtim, all use dOtherSkip. A new
// group of that last kind needs only a row in the table and no new Dest value.
constexpr TRVRTFsymbol D(std::string_view k, Dest d) { return {k, 0, false, rtf_kwd_Dest, d, rtf_af_None}; }
// A property whose number comes from the text, with def for a word written without one. Bold has 1
// as its default, so \b turns it on and \b0 passes 0 to turn it off. The unit stays uNumber, so
// StoredValue does not limit the number; a length or a font size needs one of the builders with a
// unit instead.
constexpr TRVRTFsymbol P(std::string_view k, int def, Prop p, TRVRTFKeywordAffect a = rtf_af_None)
{
  return {k, def, false, rtf_kwd_Prop, p, a};
}
// A keyword that always passes its fixed value, whatever its parameter.
constexpr TRVRTFsymbol F(std::string_view k, int fixed, Prop p, TRVRTFKeywordAffect a = rtf_af_None)
{
  // Words that exclude one another share one property here, each with its own value: ql, qc, qr,
  // qj and qd all set pJust. UseDef is true, so a stray number after such a word, as in \qc5,
  // cannot select another member of the group.
  return {k, fixed, true, rtf_kwd_Prop, p, a};
}
// Words that change how the input after them is read, so they cannot be treated as a plain value:
// bin is followed by raw bytes, the apostrophe by two hex digits, and the asterisk marks a
// destination that a reader may skip if it does not know it.
constexpr TRVRTFsymbol S(std::string_view k, Spec s) { return {k, 0, false, rtf_kwd_Spec, s, rtf_af_None}; }
// Properties whose value is a length in twips, in pixels (15 twips) or a size in half-points.
constexpr TRVRTFsymbol Tw(std::string_view k, int def, Prop p, TRVRTFKeywordAffect a = rtf_af_None)
{
  // A twip is a twentieth of a point, 1,440 to the inch, so the default paper of 12240 by 15840 is
  // 8.5 by 11 inches and the default side margin of 1800 is 1.25 inches. The unit converts
  // nothing; it only selects the clamp in StoredValue. A length entered with P instead would be
  // stored without a limit.
  return {k, def, false, rtf_kwd_Prop, p, a, uTwips};
}
// There is no parameter for what the word affects, because the entries built with it change
// neither character nor paragraph formatting. At 15 twips to the pixel, an inch is 96 pixels.
constexpr TRVRTFsymbol Px(std::string_view k, int def, Prop p) { return {k, def, false, rtf_kwd_Prop, p, rtf_af_None, uPixels}; }
// Half-points are what fs, up and dn count in: the default 24 for fs is 12 points, and the default
// 6 for up and dn is a shift of 3 points.
constexpr TRVRTFsymbol Hp(std::string_view k, int def, Prop p, TRVRTFKeywordAffect a = rtf_af_None)
{
  return {k, def, false, rtf_kwd_Prop, p, a, uHalfPoints};
}

// Short names for the last argument of the builders, to keep the table rows readable. A row
// without one gets rtf_af_None, so deflang, which sets a document default, has none, while lang,
// which formats text, has Ch.
constexpr auto Ch = rtf_af_CharProp;
constexpr auto Pa = rtf_af_ParaProp;

// In authoring order; sorted once before the first search.
std::array kTable = std::to_array<TRVRTFsymbol>({
    C("par", 10), C("sect", 10), C("\n", 10), C("\r", 10), C("line", 13), C("tab", 9), C("{", '{'), C("}", '}'),
    C("\\", '\\'),
    W("~", 0x00A0, 160), W("-", 0x00AD, 173), W("_", 0x2011, '-'), W("bullet", 0x2022, 149),
    W("ldblquote", 0x201C, 147), W("rdblquote", 0x201D, 148), W("lquote", 0x2018, 145), W("rquote", 0x2019, 146),
    W("endash", 0x2013, 150), W("emdash", 0x2014, 151), W("emspace", 0x2003, ' '), W("enspace", 0x2002, ' '),
    W("qmspace", 0x2005, ' '), W("zwnj", 0x200C, 0), W("zwj", 0x200D, 0), W("zwbo", 0x200C, 0), W("zwnbo", 0x200D, 0),
    S("bin", sBin), S("'", sHex), S("*", sSkipDest),
    D("upr", dUpr), D("ud", dUd), D("object", dObject), D("objdata", dObjData), D("result", dResult),
    D("shppict", dShpPict), D("nonshppict", dNonShpPict), D("nesttableprops", dNestTableProps),
    D("nonesttables", dOtherSkip), D("author", dAuthor), D("buptim", dOtherSkip), D("colortbl", dColorTbl),
    D("comment", dOtherSkip), D("creatim", dOtherSkip), D("doccomm", dDocComm), D("fonttbl", dFontTbl),
    D("footer", dFooter), D("footerf", dFooterF), D("footerl", dFooterL), D("footerr", dFooterR),
    D("footnote", dFootnote), D("ftncn", dOtherSkip), D("ftnsep", dOtherSkip), D("ftnsepc", dOtherSkip),
    D("header", dHeader), D("headerf", dHeaderF), D("headerl", dHeaderL), D("headerr", dHeaderR), D("info", dInfo),
    D("keywords", dOtherSkip), D("operator", dOtherSkip), D("printim", dOtherSkip), D("private1", dOtherSkip),
    D("revtim", dOtherSkip), D("rxe", dOtherSkip), D("stylesheet", dStyleSheet), D("subject", dOtherSkip),
    D("tc", dOtherSkip), D("title", dTitle), D("pict", dPict), D("bkmkstart", dBkmkStart), D("field", dField),
    D("fldinst", dFldInst), D("fldrslt", dFldRslt), D("pntext", dMarkerText), D("pn", dPn), D("pntxta", dPnTxta),
    D("pntxtb", dPnTxtb), D("listtext", dMarkerText), D("listtable", dListTable), D("list", dList),
    D("listname", dListName), D("listlevel", dListLevel), D("leveltext", dLevelText),
    D("levelnumbers", dLevelNumbers), D("listoverridetable", dLOTable), D("listoverride", dLO),
    D("lfolevel", dLFOLevel), D("htmltag", dHtmlTag),
    D("shp", dShp), D("shpinst", dShpInst), D("shptxt", dShpTxt), D("shprslt", dShpRslt), D("sp", dSp), D("sn", dSn),
    D("sv", dSv), D("picprop", dPicProp), Tw("shpleft", 0, pShpLeft), Tw("shptop", 0, pShpTop), Tw("shpright", 0, pShpRight),
    Tw("shpbottom", 0, pShpBottom), F("shpbxpage", rvhanPage, pShpBx), F("shpbxmargin", rvhanMainTextArea, pShpBx),
    F("shpbxcolumn", rvhanMainTextArea, pShpBx), F("shpbypara", rvvanParagraph, pShpBy),
    F("shpbypage", rvvanPage, pShpBy), F("shpbymargin", rvvanMainTextArea, pShpBy), P("shpfblwtxt", 0, pShpFBlwTxt),
    F("objemb", 0, pObjType), F("objlink", 1, pObjType), F("objautlink", 2, pObjType), F("objsub", 3, pObjType),
    F("objpub", 4, pObjType), F("objicemb", 5, pObjType), F("objhtml", 6, pObjType), F("objocx", 7, pObjType),
    Tw("objh", 0, pObjH), Tw("objw", 0, pObjW),
    F("ltrch", 1, pCharBiDi, Ch), F("rtlch", 2, pCharBiDi, Ch), P("protect", 1, pProtect, Ch), P("b", 1, pBold, Ch),
    P("ulc", 0, pUlColor, Ch), P("ul", 1, pUnderline, Ch), F("ulnone", 0, pUlNone, Ch), P("uld", 3, pUlType, Ch),
    P("uldash", 5, pUlType, Ch), P("uldashd", 9, pUlType, Ch), P("uldashdd", 11, pUlType, Ch),
    P("uldb", 2, pUlType, Ch), P("ulldash", 7, pUlType, Ch), P("ulth", 1, pUlType, Ch), P("ulthd", 4, pUlType, Ch),
    P("ulthdash", 6, pUlType, Ch), P("ulthdashd", 10, pUlType, Ch), P("ulthdashdd", 12, pUlType, Ch),
    P("ulthldash", 8, pUlType, Ch), P("i", 1, pItalic, Ch), P("strike", 1, pStrike, Ch), Hp("fs", 24, pFontSize, Ch),
    P("lang", 0, pLang, Ch), P("deflang", 0, pDefLang), P("cf", 0, pColor, Ch), P("chcbpat", 0, pCharBack, Ch),
    P("cbpat", 0, pParaBack, Pa), P("cfpat", 0, pParaFore, Pa), P("shading", 0, pShading, Pa),
    Tw("li", 0, pLeftInd, Pa), Tw("ri", 0, pRightInd, Pa), Tw("fi", 0, pFirstInd, Pa), P("plain", 0, pPlain, Ch),
    P("u", 0, pUnicode), P("uc", 1, pUC), P("cols", 1, pCols),
    F("sbknone", 0, pSectBreak), F("sbkcol", 1, pSectBreak), F("sbkeven", 2, pSectBreak), F("sbkodd", 3, pSectBreak),
    F("sbkpage", 4, pSectBreak), Tw("pgnx", 0, pPgnX), Tw("pgny", 0, pPgnY),
    F("pgndec", 1, pPgnFormat), F("pgnid", 2, pPgnFormat), F("pgnucrm", 6, pPgnFormat), F("pgnlcrm", 5, pPgnFormat),
    F("pgnucltr", 4, pPgnFormat), F("pgnlcltr", 3, pPgnFormat),
    F("qc", rtf_al_Center, pJust, Pa), F("ql", rtf_al_Left, pJust, Pa), F("qr", rtf_al_Right, pJust, Pa),
    F("qj", rtf_al_Justify, pJust, Pa), F("qd", rtf_al_Distribute, pJust, Pa),
    F("nowidctlpar", rtf_woc_Off, pParaWidow, Pa), F("widctlpar", rtf_woc_On, pParaWidow, Pa),
    F("ltrpar", 1, pParaBiDi, Pa), F("rtlpar", 2, pParaBiDi, Pa), P("outlinelevel", -1, pOutlineLevel, Pa),
    Tw("paperw", 12240, pPaperW), Tw("paperh", 15840, pPaperH), Tw("margl", 1800, pMargL), Tw("margr", 1800, pMargR),
    Tw("margt", 1440, pMargT), Tw("margb", 1440, pMargB), Tw("headery", 720, pHeaderY), Tw("footery", 720, pFooterY),
    P("widowctrl", 1, pWidowCtrl), P("titlepg", 1, pTitlePg), P("pgnstart", 1, pPgnStart),
    F("facingp", 1, pFacingP), F("margmirror", 1, pMargMirror), P("viewscale", 100, pViewScale),
    P("viewzk", 0, pViewZK), F("landscape", 1, pLandscape), P("cell", 0, pCell), P("row", 0, pRow),
    P("nestcell", 0, pNestCell), P("nestrow", 0, pNestRow), P("intbl", 0, pInTbl, Pa), P("itap", 1, pItap, Pa),
    P("pard", 0, pPard, Pa), P("sectd", 0, pSectd), P("charscalex", 100, pCharScaleX, Ch),
    Tw("expndtw", 0, pExpndtw, Ch), P("caps", 1, pCaps, Ch), F("sub", 1, pSScript, Ch), F("super", 2, pSScript, Ch),
    F("nosupersub", 0, pSScript, Ch), Hp("up", 6, pUp, Ch), Hp("dn", 6, pDn, Ch), P("f", 0, pFont, Ch),
    P("af", 0, pAFont), Tw("sb", 0, pSpaceBefore, Pa), Tw("sa", 0, pSpaceAfter, Pa), P("red", 0, pRed),
    P("green", 0, pGreen), P("blue", 0, pBlue),
    F("fnil", 0, pFontFamily), F("froman", 1, pFontFamily), F("fswiss", 2, pFontFamily), F("fmodern", 3, pFontFamily),
    F("fscript", 4, pFontFamily), F("fdecor", 5, pFontFamily), F("ftech", 6, pFontFamily), F("fbidi", 7, pFontFamily),
    P("fcharset", 0, pFontCharset), P("v", 1, pHidden), P("s", 0, pStyleS, Pa), P("cs", 0, pStyleCS, Ch),
    P("ts", 0, pStyleTS), P("ds", 0, pStyleDS), P("sqformat", 0, pSqFormat), P("sbasedon", 0, pSBasedOn),
    P("slink", 0, pSLink), P("snext", 0, pSNext), P("additive", 0, pAdditive), P("shidden", 0, pSHidden),
    P("deff", 0, pDefFont), Tw("sl", 240, pSL, Pa), P("slmult", 1, pSLMult, Pa), P("pagebb", 1, pPageBB, Pa),
    F("brdrnone", rtf_brdr_None, pBorderType), F("brdrs", rtf_brdr_SingleThickness, pBorderType),
    F("brdrth", rtf_brdr_DoubleThickness, pBorderType), F("brdrsh", rtf_brdr_Shadow, pBorderType),
    F("brdrdb", rtf_brdr_Double, pBorderType), F("brdrdot", rtf_brdr_Dot, pBorderType),
    F("brdrdash", rtf_brdr_Dash, pBorderType), F("brdrhair", rtf_brdr_Hairline, pBorderType),
    F("brdrdashsm", rtf_brdr_DashSmall, pBorderType), F("brdrdashd", rtf_brdr_DotDash, pBorderType),
    F("brdrdashdd", rtf_brdr_DotDotDash, pBorderType), F("brdrtriple", rtf_brdr_Triple, pBorderType),
    F("brdrtnthsg", rtf_brdr_ThinThickSmall, pBorderType), F("brdrthtnsg", rtf_brdr_ThickThinSmall, pBorderType),
    F("brdrtnthtnsg", rtf_brdr_ThinThickThinSmall, pBorderType), F("brdrtnthmg", rtf_brdr_ThinThickMed, pBorderType),
    F("brdrthtnmg", rtf_brdr_ThickThinMed, pBorderType), F("brdrtnthtnmg", rtf_brdr_ThinThickThinMed, pBorderType),
    F("brdrtnthlg", rtf_brdr_ThinThickLarge, pBorderType), F("brdrthtnlg", rtf_brdr_ThickThinLarge, pBorderType),
    F("brdrtnthtnlg", rtf_brdr_ThinThickThinLarge, pBorderType), F("brdrwavy", rtf_brdr_Wavy, pBorderType),
    F("brdrwavydb", rtf_brdr_DoubleWavy, pBorderType), F("brdrdashdotstr", rtf_brdr_Striped, pBorderType),
    F("brdremboss", rtf_brdr_Emboss, pBorderType), F("brdrengrave", rtf_brdr_Engrave, pBorderType),
    F("brdrinset", rtf_brdr_Inset, pBorderType), F("brdroutset", rtf_brdr_Outset, pBorderType),
    P("chbrdr", 0, pChBrdr), F("brdrl", rtf_side_Left, pBrdrSide), F("brdrt", rtf_side_Top, pBrdrSide),
    F("brdrr", rtf_side_Right, pBrdrSide), F("brdrb", rtf_side_Bottom, pBrdrSide), F("box", rtf_side_All, pBrdrSide),
    Tw("brdrw", 0, pBrdrW), P("brdrcf", 0, pBrdrCf), Tw("brsp", 0, pBrsp),
    P("picw", 0, pPicW), P("pich", 0, pPicH), Tw("picwgoal", 0, pPicWGoal), Tw("pichgoal", 0, pPicHGoal),
    P("picscalex", 100, pPicScaleX), P("picscaley", 100, pPicScaleY), P("wbmbitspixel", 1, pWbmBitsPixel),
    P("wbmplanes", 1, pWbmPlanes), P("wbmwidthbytes", 0, pWbmWidthBytes),
    F("emfblip", rtf_pict_EMF, pPicType), F("pngblip", rtf_pict_PNG, pPicType), F("jpegblip", rtf_pict_JPEG, pPicType),
    F("macpict", rtf_pict_MacPict, pPicType), F("pmmetafile", rtf_pict_PmMetafile, pPicType),
    F("dibitmap", rtf_pict_DIB, pPicType), F("wbitmap", rtf_pict_DDB, pPicType), P("wmetafile", 1, pWMetafile),
    P("picbmp", 1, pPicBmp), P("ansicpg", 0, pAnsiCpg), P("page", 0, pPage), P("spltpgpar", 0, pSpltPgPar),
    F("keep", 1, pKeep, Pa), F("keepn", 1, pKeepN, Pa), P("lastrow", 0, pLastRow), P("trowd", 0, pTRowD),
    F("trql", 0, pTrAlign), F("trqr", 1, pTrAlign), F("trqc", 2, pTrAlign), P("trhdr", 1, pTrHdr),
    Tw("trgaph", 0, pTrGapH), Tw("trleft", 0, pTrLeft), Tw("trrh", 0, pTrRH),
    Tw("trpaddl", 0, pTrPaddL), Tw("trpaddr", 0, pTrPaddR), Tw("trpaddt", 0, pTrPaddT), Tw("trpaddb", 0, pTrPaddB),
    P("trpaddfl", 0, pTrPaddFL), P("trpaddfr", 0, pTrPaddFR), P("trpaddft", 0, pTrPaddFT), P("trpaddfb", 0, pTrPaddFB),
    Tw("trspdl", 0, pTrSpdL), Tw("trspdr", 0, pTrSpdR), Tw("trspdt", 0, pTrSpdT), Tw("trspdb", 0, pTrSpdB),
    P("trspdfl", 0, pTrSpdFL), P("trspdfr", 0, pTrSpdFR), P("trspdft", 0, pTrSpdFT), P("trspdfb", 0, pTrSpdFB),
    Tw("trwWidth", 0, pTrwWidth), P("trftsWidth", 0, pTrftsWidth), P("trautofit", 0, pTrAutofit),
    P("trkeep", 0, pTrKeep), F("clvmrg", rtf_cm_Merged, pClVMerge), F("clvmgf", rtf_cm_First, pClVMerge),
    F("clmrg", rtf_cm_Merged, pClHMerge), F("clmgf", rtf_cm_First, pClHMerge),
    F("cltxtbrl", rtf_ctf_TopDown, pClTextFlow), F("cltxbtlr", rtf_ctf_BottomUp, pClTextFlow),
    Tw("clwWidth", 0, pClwWidth), P("clftsWidth", 0, pClftsWidth), P("clcbpat", 0, pClCbPat),
    P("clcbpatraw", 0, pClCbPat), P("clcfpat", 0, pClCfPat), P("clshdng", 0, pClShdng),
    F("clvertalt", rtf_val_Top, pClVertAl), F("clvertalc", rtf_val_Center, pClVertAl),
    F("clvertalb", rtf_val_Bottom, pClVertAl), Tw("cellx", 0, pCellX), P("trbrdrh", 0, pTrBrdrOther),
    P("trbrdrv", 0, pTrBrdrOther), F("trbrdrl", 0, pTrBrdr), F("trbrdrt", 1, pTrBrdr), F("trbrdrr", 2, pTrBrdr),
    F("trbrdrb", 3, pTrBrdr), F("clbrdrl", 0, pClBrdr), F("clbrdrt", 1, pClBrdr), F("clbrdrr", 2, pClBrdr),
    F("clbrdrb", 3, pClBrdr), P("absnoovrlp", 0, pAbsNoOvrlp, Pa), P("highlight", 0, pHighlight, Ch),
    P("pnseclvl", 0, pPnSecLvl), P("pnlvl", 1, pPnLvl), F("pnlvlblt", 11, pPnLvl), F("pnlvlbody", 10, pPnLvl),
    P("pnhang", 1, pPnHang), F("pndec", rtf_pn_Decimal, pPnType), F("pnucltr", rtf_pn_UpperLetter, pPnType),
    F("pnucrm", rtf_pn_UpperRoman, pPnType), F("pnlcltr", rtf_pn_LowerLetter, pPnType),
    F("pnlcrm", rtf_pn_LowerRoman, pPnType), P("pnuldash", 1, pPnUl), P("pnuldashd", 1, pPnUl),
    P("pnuldashdd", 1, pPnUl), P("pnulhair", 1, pPnUl), P("pnulth", 1, pPnUl), P("pnulwave", 1, pPnUl),
    P("pnul", 1, pPnUl), P("pnuld", 1, pPnUl), P("pnuld", 1, pPnUl), P("pnuldb", 1, pPnUl), P("pnulw", 1, pPnUl),
    F("pnulnone", 0, pPnUlNone), P("pnb", 1, pPnB), P("pni", 1, pPnI), P("pnstrike", 1, pPnStrike),
    P("pncf", 0, pPnCf), P("pnf", 0, pPnF), Hp("pnfs", 0, pPnFs), Tw("pnindent", 0, pPnIndent), Tw("pnsp", 0, pPnSp),
    F("pnqc", rtf_al_Center, pPnAlign), F("pnql", rtf_al_Left, pPnAlign), F("pnqr", rtf_al_Right, pPnAlign),
    P("pnstart", 1, pPnStart), P("listid", 0, pListId), P("listsimple", 1, pListSimple),
    P("levelstartat", 1, pLevelStartAt), P("levelnfc", 0, pLevelNfc), P("leveljc", 0, pLevelJc),
    P("levelold", 1, pLevelOld), Tw("levelindent", 0, pLevelIndent), Tw("levelspace", 0, pLevelSpace),
    P("levelfollow", 0, pLevelFollow), P("levellegal", 1, pLevelLegal), P("levelnorestart", 1, pLevelNoRestart),
    P("listoverridecount", 0, pLOCount), P("listoverridestartat", 1, pLOStartAt),
    P("listoverrideformat", 0, pLOFormat), P("ls", 1, pLS, Pa), P("ilvl", 1, pILvl, Pa), Tw("tx", 0, pTx, Pa),
    F("tqr", rtf_tab_Right, pTabAlign, Pa), F("tqc", rtf_tab_Center, pTabAlign, Pa),
    F("tqdec", rtf_tab_Decimal, pTabAlign, Pa), F("tldot", rtf_tl_Dot, pTabLeader, Pa),
    F("tlhyph", rtf_tl_Hyphen, pTabLeader, Pa), F("tlul", rtf_tl_Underline, pTabLeader, Pa),
    F("tlth", rtf_tl_Underline, pTabLeader, Pa), F("tleq", rtf_tl_EqualSign, pTabLeader, Pa),
    F("tlmdot", rtf_tl_MiddleDot, pTabLeader, Pa), P("jclisttab", 0, pJcListTab, Pa), P("ftnalt", 0, pFtnAlt),
    P("chftn", 0, pChFtn), F("sftnrstcont", 0, pSftnRestart), F("sftnrestart", 0, pSftnRestart),
    F("sftnrstpg", 1, pSftnRestart), F("sftnnar", rtf_seqDecimal, pSftnNum),
    F("sftnnalc", rtf_seqLowerAlpha, pSftnNum), F("sftnnauc", rtf_seqUpperAlpha, pSftnNum),
    F("sftnnrlc", rtf_seqLowerRoman, pSftnNum), F("sftnnruc", rtf_seqUpperRoman, pSftnNum),
    F("saftnnar", rtf_seqDecimal, pSaftnNum), F("saftnnalc", rtf_seqLowerAlpha, pSaftnNum),
    F("saftnnauc", rtf_seqUpperAlpha, pSaftnNum), F("saftnnrlc", rtf_seqLowerRoman, pSaftnNum),
    F("saftnnruc", rtf_seqUpperRoman, pSaftnNum), P("fromhtml", 0, pNothing), P("fromtext", 0, pNothing),
    P("htmlrtf", 1, pNothing), P("objattph", 0, pObjAttPh), Px("vuzudedecbw", 0, pVdCbw),
    Px("vuzudedecbh", 0, pVdCbh), Px("vuzudedetbw", 0, pVdTbw), Tw("vuzudedecbwtw", 0, pVdCbwTw),
    Tw("vuzudedecbhtw", 0, pVdCbhTw), Tw("vuzudedetbwtw", 0, pVdTbwTw),
});

// Belongs to kTable and guards its only change. Threads that arrive during the sort wait until it
// is done, so none of them searches a half-sorted table.
std::once_flag gSortOnce;

}  // namespace

// The span looks straight into kTable and copies nothing. The array has static storage and is not
// reordered after the first call, so a pointer to an entry stays valid for the rest of the
// program.
std::span<const TRVRTFsymbol> SortedKeywordTable()
{
  std::call_once(gSortOnce, [] {
    // The order is by byte value and takes no account of locale: line breaks come first, then the
    // signs below the letters, and a word comes before longer words that begin with it, such as b
    // before bin. Stable sorting keeps equal words in the order they were written, so a word
    // entered twice, like pnuld, is found by its first row.
    std::stable_sort(kTable.begin(), kTable.end(),
                     [](const TRVRTFsymbol& a, const TRVRTFsymbol& b) { return a.Keyword < b.Keyword; });
  });
  return kTable;
}

// The unit comes from the builder that made the entry, so the caller passes the raw number and
// needs no knowledge of the property. The result is in the same unit as Value.
int StoredValue(const TRVRTFsymbol& Symbol, int Value)
{
  switch (Symbol.ValueUnit) {
    // Twenty-two inches is 31,680 twips, so a paper width of 12240 passes unchanged while 40000 is
    // brought down to the limit.
    case uTwips: return html::ClampedWordLength(Value);
    // The clamp works in twips, so pixels are converted there and back. 100 pixels become 1,500
    // twips and come back as 100, while 5,000 pixels become 75,000 twips and come back as 2,112.
    // The product is made in 64 bits, because fifteen times a large int would overflow before the
    // clamp could act.
    case uPixels: return html::ClampedWordLength(std::int64_t{Value} * 15) / 15;
    // The value is already in half-points and needs no conversion; 1,638 points is 3,276 of them.
    case uHalfPoints: return html::ClampedWordFontSize(Value);
    // Colour indexes, list ids, counts and switches have no common range, so they pass through as
    // given. Naming the case instead of using a default lets a compiler that checks enum switches
    // warn when a new Unit is not handled.
    case uNumber: break;
  }
  return Value;
}

// Expects the word without its leading backslash and without its number, in its exact case, as RTF
// words are case-sensitive. The result points into the table and is null for an unknown or empty
// word, so the caller must test it before use.
const TRVRTFsymbol* FindKeyword(std::string_view Keyword)
{
  // Fetched on each call, because the binary search below gives wrong answers on a table that is
  // not yet sorted. After the first call this costs only a check of the flag.
  const auto table = SortedKeywordTable();
  // This comparison must follow the same order as the one used for sorting; if one changes, the
  // other has to change with it.
  const auto it = std::lower_bound(table.begin(), table.end(), Keyword,
                                   [](const TRVRTFsymbol& s, std::string_view k) { return s.Keyword < k; });
  // lower_bound returns the first entry not less than the word, which need not be the word itself:
  // a search for "pa" stops at "page". The end is tested first, since a word that sorts after the
  // last entry leaves nothing to compare.
  return it != table.end() && it->Keyword == Keyword ? &*it : nullptr;
}

}  // namespace richtext::rtfkw
