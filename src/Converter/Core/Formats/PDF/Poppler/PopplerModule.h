#pragma once
// The page-image module: Poppler and the dozen libraries it brings are loaded
// only when a page is first drawn, not with every conversion. The module is
// built from PopplerModule.cpp and opened through TSharedLibrary; these are the
// functions it exports (plain C, so no C++ type crosses the boundary and no
// exception escapes it).
#include <cstddef>

extern "C" {

// A document opened by the module.
struct QvxPopplerDocument;

// The document of a file (UTF-8 name, password for both owner and user), or
// of a copy of size bytes; null when Poppler cannot read it or it stays locked.
QvxPopplerDocument* qvx_poppler_open_file(const char* fileName, const char* password);
QvxPopplerDocument* qvx_poppler_open_data(const char* bytes, std::size_t size);
void qvx_poppler_close(QvxPopplerDocument* document);

int qvx_poppler_pages(QvxPopplerDocument* document);

// The crop box of page (from 0) in points, and whether the page is shown turned
// a quarter; 0 when there is no such page.
int qvx_poppler_page_box(QvxPopplerDocument* document, int page, double* width, double* height, int* turned);

// Receives a drawn page: height rows of width red, green, blue bytes, each row
// bytesPerRow apart; valid only during the call.
typedef void (*QvxPopplerRows)(void* context, int width, int height, const char* rows, int bytesPerRow);

// Draws page (from 0) at dpi and hands the image to sink; 0 when Poppler draws nothing.
int qvx_poppler_render(QvxPopplerDocument* document, int page, double dpi, QvxPopplerRows sink, void* context);
}
