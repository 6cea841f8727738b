#pragma once

#include <QLocale>

namespace lq::test {

// Makes locale the default one (what widgets and validators made from now on read numbers in)
// while it lives; the default before comes back when it goes.
class ScopedDefaultLocale
{
public:
    explicit ScopedDefaultLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    ~ScopedDefaultLocale() { QLocale::setDefault(m_before); }
    ScopedDefaultLocale(const ScopedDefaultLocale &) = delete;
    ScopedDefaultLocale &operator=(const ScopedDefaultLocale &) = delete;

private:
    QLocale m_before;
};

} // namespace lq::test
