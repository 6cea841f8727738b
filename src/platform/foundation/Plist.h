#pragma once

#include <QByteArray>

#include <plist/plist.h>

#include <memory>

namespace lq {

struct PlistDeleter
{
    void operator()(plist_t node) const { plist_free(node); }
};

// Owns a property-list node tree.
using PlistPtr = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistDeleter>;

// Binary property-list bytes of a tree; empty on failure.
QByteArray plistToBinary(plist_t root);

// Parses binary property-list bytes; null when they are not one, or when its lists nest deeper or
// are shared more than any real property list's.
PlistPtr plistFromBinary(const QByteArray &bytes);

// Parses a binary or an XML property list, told apart by their first bytes, as above.
PlistPtr plistFromBytes(const QByteArray &bytes);

} // namespace lq
