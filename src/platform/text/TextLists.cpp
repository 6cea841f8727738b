/*
 * Builds and reads the list markup of paragraphs: the tab, marker, tab text at the start of an
 * item's line, the running numbers of items by depth and format, and the tab stops and head indent
 * a style gets when it enters or leaves a list. listItemStyle and styleOutsideList work as a pair
 * on the first two tab stops.
 */
#include "platform/text/TextLists.h"

#include <algorithm>

namespace lq::text_lists {

namespace {

constexpr double kMarkerStop = 11.0;
constexpr double kItemIndent = 36.0;

void addStop(QList<double> &stops, double stop)
{
    // Inserts after any equal stops so a sorted list stays sorted, keeping duplicates: {28, 56}
    // plus 11 gives {11, 28, 56}.
    stops.insert(std::upper_bound(stops.begin(), stops.end(), stop) - stops.begin(), stop);
}

} // namespace

QString markerForItemNumber(const QString &format, int number)
{
    QString marker = format;
    marker.replace(QStringLiteral("{disc}"), QString(QChar(0x2022)));
    marker.replace(QStringLiteral("{decimal}"), QString::number(number));
    return marker;
}

QString itemMarker(const QString &format, int number)
{
    return QLatin1Char('\t') + markerForItemNumber(format, number) + QLatin1Char('\t');
}

qsizetype markerLength(QStringView line)
{
    // Example: "\t1.\tText" gives 4; a line with only its first tab gives -1 + 1 = 0.
    return line.startsWith(u'\t') ? line.indexOf(u'\t', 1) + 1 : 0;
}

std::vector<int> itemNumbers(const std::vector<QStringList> &items)
{
    std::vector<int> numbers;
    numbers.reserve(items.size());
    // Per depth, the format and number of the last item there.
    std::vector<std::pair<QString, int>> last;
    for (const QStringList &lists : items) {
        // Resizing to the item's depth drops the entries of deeper lists, so a deeper list that is
        // met again after a shallower item starts at 1; a paragraph at depth 0 clears them all.
        last.resize(size_t(lists.size()));
        if (last.empty()) {
            numbers.push_back(0); // not an item
            continue;
        }
        std::pair<QString, int> &here = last.back();
        here = {lists.back(), here.first == lists.back() ? here.second + 1 : 1};
        numbers.push_back(here.second);
    }
    return numbers;
}

TextParagraphStyle listItemStyle(const std::optional<TextParagraphStyle> &style,
                                 const QString &format)
{
    TextParagraphStyle item = style.value_or(TextParagraphStyle::defaultStyle());
    if (!item.tabStops.isEmpty())
        item.tabStops.removeFirst();
    addStop(item.tabStops, kMarkerStop);
    addStop(item.tabStops, kItemIndent);
    item.textLists = {format};
    item.headIndent = kItemIndent;
    return item;
}

TextParagraphStyle styleOutsideList(const TextParagraphStyle &style)
{
    TextParagraphStyle plain = style;
    plain.tabStops.remove(0, std::min<qsizetype>(2, plain.tabStops.size()));
    // The default stops come back up to the first one left (those a deeper list took).
    const QList<double> defaults = TextParagraphStyle::defaultStyle().tabStops;
    const double firstLeft = plain.tabStops.isEmpty() ? defaults.first() : plain.tabStops.first();
    addStop(plain.tabStops, defaults.first());
    for (double stop : defaults.mid(1)) {
        if (stop < firstLeft)
            addStop(plain.tabStops, stop);
    }
    plain.textLists.clear();
    plain.headIndent = 0.0;
    return plain;
}

} // namespace lq::text_lists
