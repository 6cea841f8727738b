#pragma once

#include "platform/text/AttributedString.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace lq {

// Rich text as one HTML page: a head with the style sheet of the text's fonts, colours, indents
// and tab stops, a body whose children are the paragraphs (nothing between them, so no white
// space is added), "<br/>" for a line separator and "<img src="file:///NAME"/>" for an image,
// whose file goes beside the page. Images in formats a browser may not show (TIFF) become PNG.
// Text with no font of its own is shown in defaultFont, or in the reader's font without one.
class HtmlWriter
{
public:
    struct File
    {
        QString name;
        QByteArray data;
    };
    struct Page
    {
        QByteArray html; // UTF-8
        QList<File> files;
    };

    static Page write(const AttributedString &text,
                      const std::optional<TextFont> &defaultFont = std::nullopt);
    // Text with "&", "<", ">" and both quotes as entities.
    static QString escaped(const QString &text);
};

} // namespace lq
