/*
 * Finds an object's class name at run time and raises the errors for a refused assignment or a bad
 * list index. The base Assign refuses every source, so a class that can be copied overrides it.
 */
#include "platform/sys/Persistent.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

QString TPersistent::ClassName() const
{
    const char* mangled = typeid(*this).name();
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence free as the deleter; when it fails,
    // the mangled name serves instead.
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    QString s = QString::fromLatin1(status == 0 && name ? name.get() : mangled);
    const int p = s.lastIndexOf(QLatin1String("::"));
    return p < 0 ? s : s.mid(p + 2);
}

void TPersistent::Assign(const TPersistent& Source)
{
    AssignError(Source);
}

void TPersistent::AssignError(const TPersistent& Source) const
{
    throw EConvertError(QStringLiteral("Cannot assign a %1 to a %2").arg(Source.ClassName(), ClassName()));
}

void ListIndexError(int Index)
{
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
}
