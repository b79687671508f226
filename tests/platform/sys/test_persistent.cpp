/*
 * Checks that an object reports its own class name, without any namespace, and that Assign copies
 * between two objects of one class but throws EConvertError, naming both classes, for each
 * mismatched pair tried here. A second test pins the text that ListIndexError puts in its
 * exception.
 */
#include "platform/sys/Persistent.h"

#include <gtest/gtest.h>

namespace {
class TNota : public TPersistentCopy<TNota> {
public:
    QString Texto;
};
class TOutra : public TPersistent { };
} // namespace

namespace Fora::Dentro {
class TAninhada : public TPersistentCopy<TAninhada> { };
} // namespace Fora::Dentro

TEST(TPersistent, ClassNamesCopyAndTheAssignmentError)
{
    TNota a, b;
    Fora::Dentro::TAninhada aninhada;
    TOutra outra;
    EXPECT_EQ(a.ClassName(), QStringLiteral("TNota"));
    EXPECT_EQ(aninhada.ClassName(), QStringLiteral("TAninhada"));
    // Through a base reference the object's own class counts.
    const TPersistent& base = aninhada;
    EXPECT_EQ(base.ClassName(), QStringLiteral("TAninhada"));

    a.Texto = QStringLiteral("texto");
    b.Assign(a);
    EXPECT_EQ(b.Texto, QStringLiteral("texto"));

    // The members are references to the base class, so a row works on the very objects declared
    // above and copies none of them.
    const struct {
        const TPersistent& origem;
        TPersistent& destino;
        const char* mensagem;
    } casos[] = {
        { aninhada, b, "Cannot assign a TAninhada to a TNota" },
        { a, aninhada, "Cannot assign a TNota to a TAninhada" },
        { a, outra, "Cannot assign a TNota to a TOutra" },
    };
    for (const auto& c : casos) {
        try {
            c.destino.Assign(c.origem);
            ADD_FAILURE() << c.mensagem;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.mensagem));
        }
    }
    // The first case aimed a refused assignment at b; its earlier text must survive that.
    EXPECT_EQ(b.Texto, QStringLiteral("texto"));
}

TEST(TPersistent, ListIndexError)
{
    try {
        ListIndexError(-3);
        ADD_FAILURE();
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("List index out of bounds (-3)"));
    }
}
