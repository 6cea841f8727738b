#include "platform/text/FaceTraits.h"

#include <QFontDatabase>
#include <QHash>

#include <mutex>

namespace lq {

namespace {

// The traits a style name spells out, for a face the system lacks.
FaceTraits traitsFromStyleName(const QString &family, const QString &style)
{
    FaceTraits traits{family};
    if (style.contains(QLatin1String("Bold"), Qt::CaseInsensitive))
        traits.weight = QFont::Bold;
    if (style.contains(QLatin1String("Italic"), Qt::CaseInsensitive))
        traits.slant = FaceTraits::Slant::Italic;
    else if (style.contains(QLatin1String("Oblique"), Qt::CaseInsensitive))
        traits.slant = FaceTraits::Slant::Oblique;
    return traits;
}

FaceTraits lookUpTraits(const TextFont &font)
{
    const QFont shown = displayFont(font);
    const QString family = shown.family();
    if (QFontDatabase::styles(family).isEmpty())
        return traitsFromStyleName(family, shown.styleName());
    // The installed face of that style, or the one nearest to what the style name says.
    const QFont face = QFontDatabase::font(family, shown.styleName(), 12);
    FaceTraits traits{family, face.weight()};
    if (face.style() == QFont::StyleItalic)
        traits.slant = FaceTraits::Slant::Italic;
    else if (face.style() == QFont::StyleOblique)
        traits.slant = FaceTraits::Slant::Oblique;
    return traits;
}

} // namespace

FaceTraits faceTraits(const TextFont &font)
{
    static std::mutex mutex;
    static QHash<QString, FaceTraits> cache;
    const std::lock_guard lock(mutex);
    const auto found = cache.constFind(font.postScriptName);
    if (found != cache.constEnd())
        return *found;
    return *cache.insert(font.postScriptName, lookUpTraits(font));
}

} // namespace lq
