#pragma once
// The DOCX node classes by tag, registered once into the DOCX element class
// table: above the paragraph, table and header/footer files, so the node file
// that reads the table reaches up to none of them.

namespace html {

// Fills DOCXElementClasses; part of the importers' start-up, and of any
// caller that parses DOCX trees without it.
void RegisterDOCXElementClasses();

}  // namespace html
