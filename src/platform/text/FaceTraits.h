#pragma once

#include "platform/text/TextFont.h"

#include <QString>

namespace lq {

// What a reader needs to find a stored font's face again: its family, weight (QFont::Weight,
// the CSS scale: 400 regular, 700 bold) and slant.
struct FaceTraits
{
    enum class Slant { Upright, Italic, Oblique };

    QString family;
    int weight = QFont::Normal;
    Slant slant = Slant::Upright;

    bool isBold() const { return weight >= QFont::DemiBold; }

    friend bool operator==(const FaceTraits &, const FaceTraits &) = default;
};

// The traits of the face a stored font names: the system's own for an installed face, else
// read from the style in its name ("Helvetica-BoldOblique": bold, oblique). Answers are
// cached; safe on any thread of a running QGuiApplication.
FaceTraits faceTraits(const TextFont &font);

} // namespace lq
