/*
 * Builds the attributed text that text tests compare against. Small helpers each return a
 * TextAttributes or paragraph style with only the named fields set, and richSample appends runs to
 * one AttributedString. A run derived from another copies that run's attributes first, so it keeps
 * the same font and paragraph style and changes only a few fields.
 */
#pragma once

#include "platform/text/AttributedString.h"
#include "support/ImageFixtures.h"

namespace lq::test {

// Only the font is set, and every other attribute keeps the value of a fresh TextAttributes, so a
// run built from it has no colours, link or paragraph style of its own.
inline TextAttributes fontAttributes(const QString &name, double size = 12.0)
{
    TextAttributes attributes;
    attributes.font = TextFont{name, size};
    return attributes;
}

// Text and background colours, none for the automatic ones.
inline TextAttributes colourAttributes(std::optional<TextColor> text,
                                       std::optional<TextColor> background)
{
    TextAttributes attributes;
    attributes.foregroundColor = text;
    attributes.backgroundColor = background;
    return attributes;
}

inline TextAttributes underlineAttributes(int64_t style, const TextColor &colour)
{
    TextAttributes attributes;
    attributes.underlineStyle = style;
    attributes.underlineColor = colour;
    return attributes;
}

// Starts from the default paragraph style and changes three fields. The head indent equals the
// second tab stop, so in a line typed as tab, bullet, tab the bullet sits at 11 points and the
// text and its wrapped lines start at 36.
inline TextParagraphStyle bulletStyle()
{
    TextParagraphStyle style = TextParagraphStyle::defaultStyle();
    style.textLists = {QStringLiteral("{disc}")};
    style.headIndent = 36.0;
    style.tabStops = {11.0, 36.0};
    return style;
}

// Three paragraphs: a heading, a bulleted line with a link and a highlighted word, and a line
// with an image; every attribute kind appears.
inline AttributedString richSample()
{
    AttributedString text;
    TextAttributes heading = fontAttributes(QStringLiteral("Helvetica-Bold"), 18.0);
    heading.foregroundColor = TextColor::grey(0.2, 1.0);
    // The newline ends the heading paragraph, so the bulleted paragraph style of the next run
    // applies only to the lines after it.
    text.append(QStringLiteral("Heading\n"), heading);

    TextAttributes item = fontAttributes(QStringLiteral("Helvetica"), 12.0);
    item.paragraphStyle = bulletStyle();
    text.append(QStringLiteral("\t•\tsee "), item);
    // Copies the item run, so the link keeps its font and bulleted paragraph and differs only in
    // link and underline.
    TextAttributes link = item;
    link.link = QStringLiteral("https://example.org/");
    link.underlineStyle = 1;
    link.underlineColor = TextColor::cmyk(0.1, 0.2, 0.3, 0.4, 1.0);
    text.append(QStringLiteral("here"), link);
    TextAttributes highlighted = item;
    highlighted.backgroundColor = TextColor::rgb(1.0, 1.0, 0.0, 0.5);
    text.append(QStringLiteral(" now\n"), highlighted);

    TextAttributes body = fontAttributes(QStringLiteral("Helvetica"), 12.0);
    text.append(QStringLiteral("Picture: "), body);
    TextAttributes image = body;
    image.attachment = TextAttachment{pngBytes(Qt::red), QStringLiteral("red.png"), {}};
    // A single object replacement character carries the attachment, so the image takes one
    // character of the text.
    text.append(QString(QChar(0xFFFC)), image);
    text.append(QStringLiteral(" end"), body);
    return text;
}

} // namespace lq::test
