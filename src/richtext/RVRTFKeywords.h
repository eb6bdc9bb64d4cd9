#pragma once
// The RTF keyword table of the reader (internal to RVRTF).
#include <cstdint>
#include <span>
#include <string_view>

#include "richtext/RVRTF.h"

namespace richtext::rtfkw {

// Destinations entered by destination keywords.
enum Dest {
  dUpr, dUd, dObject, dObjData, dResult, dShpPict, dNonShpPict, dNestTableProps, dOtherSkip, dAuthor, dColorTbl,
  dDocComm, dFontTbl, dHeader, dHeaderR, dHeaderL, dHeaderF, dFooter, dFooterR, dFooterL, dFooterF, dFootnote, dInfo,
  dStyleSheet, dTitle, dPict, dBkmkStart, dField, dFldInst, dFldRslt, dPn, dPnTxta, dPnTxtb, dMarkerText, dListTable,
  dList, dListName, dListLevel, dLevelText, dLevelNumbers, dLOTable, dLO, dLFOLevel, dHtmlTag, dShp, dShpInst, dShpTxt, dShpRslt, dSp, dSn, dSv, dPicProp
};

// Properties changed by property keywords; grouped keywords pass a fixed value.
enum Prop {
  pObjType, pObjH, pObjW, pCharBiDi, pProtect, pBold, pUlColor, pUnderline, pUlNone, pUlType, pItalic, pStrike,
  pFontSize, pLang, pDefLang, pColor, pCharBack, pParaBack, pParaFore, pShading, pLeftInd, pRightInd, pFirstInd, pPlain,
  pUnicode, pUC, pCols, pSectBreak, pPgnX, pPgnY, pPgnFormat, pJust, pParaWidow, pParaBiDi, pOutlineLevel, pPaperW,
  pPaperH, pMargL, pMargR, pMargT, pMargB, pHeaderY, pFooterY, pWidowCtrl, pTitlePg, pPgnStart, pFacingP, pMargMirror,
  pViewScale, pViewZK, pLandscape, pCell, pRow, pNestCell, pNestRow, pInTbl, pItap, pPard, pSectd, pCharScaleX,
  pExpndtw, pCaps, pSScript, pUp, pDn, pFont, pAFont, pSpaceBefore, pSpaceAfter, pRed, pGreen, pBlue, pFontFamily,
  pFontCharset, pHidden, pStyleS, pStyleCS, pStyleTS, pStyleDS, pSqFormat, pSBasedOn, pSLink, pSNext, pAdditive,
  pSHidden, pDefFont, pSL, pSLMult, pPageBB, pBorderType, pChBrdr, pBrdrSide, pBrdrW, pBrdrCf, pBrsp, pPicW, pPicH,
  pPicWGoal, pPicHGoal, pPicScaleX, pPicScaleY, pWbmBitsPixel, pWbmPlanes, pWbmWidthBytes, pPicType, pWMetafile,
  pPicBmp, pAnsiCpg, pPage, pSpltPgPar, pKeep, pKeepN, pLastRow, pTRowD, pTrAlign, pTrHdr, pTrGapH, pTrLeft, pTrRH,
  pTrPaddL, pTrPaddT, pTrPaddR, pTrPaddB, pTrPaddFL, pTrPaddFT, pTrPaddFR, pTrPaddFB, pTrSpdL, pTrSpdT, pTrSpdR,
  pTrSpdB, pTrSpdFL, pTrSpdFT, pTrSpdFR, pTrSpdFB, pTrwWidth, pTrftsWidth, pTrAutofit, pTrKeep, pClVMerge, pClHMerge, pClTextFlow,
  pClwWidth, pClftsWidth, pClCbPat, pClCfPat, pClShdng, pClVertAl, pCellX, pTrBrdr, pTrBrdrOther, pClBrdr,
  pAbsNoOvrlp, pHighlight, pPnSecLvl, pPnLvl, pPnHang, pPnType, pPnUl, pPnUlNone, pPnB, pPnI, pPnStrike, pPnCf, pPnF,
  pPnFs, pPnIndent, pPnSp, pPnAlign, pPnStart, pListId, pListSimple, pLevelStartAt, pLevelNfc, pLevelJc, pLevelOld,
  pLevelIndent, pLevelSpace, pLevelFollow, pLevelLegal, pLevelNoRestart, pLOCount, pLOStartAt, pLOFormat, pLS, pILvl,
  pTx, pTabAlign, pTabLeader, pJcListTab, pFtnAlt, pChFtn, pSftnRestart, pSftnNum, pSaftnNum, pNothing, pObjAttPh,
  pVdCbw, pVdCbh, pVdTbw, pVdCbwTw, pVdCbhTw, pVdTbwTw, pShpLeft, pShpTop, pShpRight, pShpBottom, pShpBx, pShpBy,
  pShpFBlwTxt
};

enum Spec { sBin, sHex, sSkipDest };

// What a property's value measures, for the clamp it is stored within.
enum Unit { uNumber, uTwips, uPixels, uHalfPoints };

struct TRVRTFsymbol {
  std::string_view Keyword;
  std::int64_t DefValue;
  bool UseDef;
  TRVRTFKeywordType Kwd;
  int Idx;
  TRVRTFKeywordAffect AffectTo;
  Unit ValueUnit = uNumber;
};

// The value a property keyword stores: lengths within 22 inches and sizes
// within 1,638 pt, their sign kept; other numbers as given.
int StoredValue(const TRVRTFsymbol& Symbol, int Value);

// The table sorted by keyword (ordinal bytes); sorted once per process, safe
// to call from several threads at once.
std::span<const TRVRTFsymbol> SortedKeywordTable();
const TRVRTFsymbol* FindKeyword(std::string_view Keyword);

}  // namespace richtext::rtfkw
