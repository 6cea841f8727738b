#pragma once

#include "platform/text/AttributedString.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace lq {

// RTF of a whole text, written from its runs: fonts by family with each face's weight and slant
// as bold and italic (readers find a face so; a PostScript name they would take for a family),
// colours (foreground, highlight as \cb, underline), underline styles, links, paragraph
// indents, tab stops and alignment. LF, CR and CR LF end paragraphs, a form feed is a
// page break and the other ASCII controls are code-page bytes (\'xx). Characters outside ASCII are
// \uN escapes, each followed by a Windows-1252 byte: the character where Latin-1 has it, "?"
// otherwise. Images are left out.
QByteArray rtfFromText(const AttributedString &text);

// A folder of rich text with its images: "TXT.rtf" and one file per image, named after the
// image's preferred file name (made unique), which the text refers to.
struct RtfdFolder
{
    struct File
    {
        QString name;
        QByteArray data;
    };
    QByteArray rtf;
    std::vector<File> images;
};
RtfdFolder rtfdFromText(const AttributedString &text);

inline constexpr char kRtfdTextFileName[] = "TXT.rtf";

} // namespace lq
