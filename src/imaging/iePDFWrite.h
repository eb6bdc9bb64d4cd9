#pragma once
// Pictures as PDF 1.4 documents: one page per picture, fitted into the paper
// of the parameters at its top-left corner, as fax, run-length, LZW, JPEG or
// plain image data. Objects are built as pages arrive, each picture's data
// moved at once into a temporary file, and the file is written at close.
#include <memory>
#include <vector>

#include "Common/xStreams.h"
#include "imaging/ieFileFormats.h"
#include "imaging/iePDFObjects.h"

namespace imaging {

class TIEBitmap;
class TIOParams;

// Object numbers: 1 catalog, 2 resources, for page k (from 1) 3k image,
// 3k + 1 content stream, 3k + 2 page; then the pages node and the information.
struct TPDFDocument {
  TIEPDFObjectList objects;
  std::vector<TIEPDFDictionaryObject*> pages;
  std::vector<TIEPDFStreamObject*> images;
  std::vector<TIEPDFStreamObject*> contents;
  TIEPDFDictionaryObject* resources = nullptr;
  TIEPDFDictionaryObject* xobjects = nullptr;  // the resources' /XObject
  TIEPDFDictionaryObject* catalog = nullptr;
  bool Failed = false;  // a page was refused or lost: the document is not written
};

std::unique_ptr<TPDFDocument> PDFCreate(const TIOParams& IOParams);
// Adds the picture as the next page; a refused picture, a stop asked for or a
// temporary file that cannot be written sets the aborting flag.
void PDFAddImagePage(TPDFDocument& State, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress);
// Writes the whole document in one pass and frees the state (its temporary
// files go with it). A failed document, or output that took fewer bytes than
// written, sets the aborting flag; a null state does nothing.
void PDFClose(std::unique_ptr<TPDFDocument>& State, qvx::TStream& Stream, const TIOParams& IOParams,
              TProgressRec& Progress);
// Create, one page, close (the registry's writer of PDF).
void PDFWriteImage(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress);

}  // namespace imaging
