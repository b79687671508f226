// Helpers of the helper unit that reach windows, files and the running program.
#include "TivencoVersao.h"
#include "core/uLibrary.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/Format.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Exercises helpers that touch the outside world: signature removal in files, widgets and modal
// windows, the application version and the local address. ReadAll and WriteAll move raw bytes, so
// line ends and code-page characters are compared exactly. The dialog classes count their live
// instances, which shows whether AbreFormModal frees what it creates. Tests that change the
// process-wide format settings or application version save the old value first and put it back at
// the end.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return f.readAll();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    // WriteOnly truncates, so a path used again holds just the new bytes. The file is closed when
    // f goes out of scope, before the caller goes on.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(LibraryEad, RemovesSignatureLinesAndRewritesWithCrLf)
{
    struct Case {
        const char* nome;
        QByteArray antes;
        QByteArray depois;
    };
    // Lines starting with "EAD" go, each kept line ends in CRLF, and one more CRLF closes the
    // file. "A1\nEAD99\nB2" keeps A1 and B2 and so ends in a blank line; with no line kept the
    // file becomes empty, without that final CRLF.
    const Case cases[] = {
        { "signed", "A1\r\nB2\r\nEAD0123ABCD\r\n", "A1\r\nB2\r\n\r\n" },
        { "lf only, no final break", "A1\nEAD99\nB2", "A1\r\nB2\r\n\r\n" },
        { "only signature lines", "EAD1\r\nEAD2\r\n", "" },
        { "empty file", "", "" },
        { "lower case is not a mark", "ead1\r\nEA\r\n", "ead1\r\nEA\r\n\r\n" },
        { "mark only at line start", "X EAD\r\n EAD\r\n", "X EAD\r\n EAD\r\n\r\n" },
        { "empty lines are kept", "A\r\n\r\nEAD\r\n", "A\r\n\r\n\r\n" },
        // Bytes of the Windows code page, including ones it leaves undefined, pass untouched.
        { "code-page bytes", QByteArray("Jo\xE3o \x81\r\nEADx\r\n"), QByteArray("Jo\xE3o \x81\r\n\r\n") },
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto& c : cases) {
        const QString path = dir.filePath("arquivo.txt");
        WriteAll(path, c.antes);
        RemoveAssinaturaEAD(path);
        EXPECT_EQ(ReadAll(path), c.depois) << c.nome;
    }
}

TEST(LibraryEad, MissingFileIsLeftAlone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("naoexiste.txt");
    EXPECT_NO_THROW(RemoveAssinaturaEAD(path));
    EXPECT_FALSE(QFile::exists(path));
}

TEST(LibraryEad, FileThatCannotBeRewrittenRaisesAndStaysWhole)
{
    // The folder of /proc/self takes no new file, so the rewrite cannot happen.
    const QString path = "/proc/self/comm";
    const QByteArray antes = ReadAll(path);
    // Unlike a missing file, one that exists but cannot be replaced must raise, with its content
    // unchanged.
    EXPECT_THROW(RemoveAssinaturaEAD(path), EInOutError);
    EXPECT_EQ(ReadAll(path), antes);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A directory in place of the file raises as well.
    EXPECT_THROW(RemoveAssinaturaEAD(dir.path()), EInOutError);
}

TEST(LibraryWindows, AjustaSeparadorDecimalNeedsAnEditBox)
{
    const TFormatSettings salvo = FormatSettings;
    QWidget comEdit;
    // The parent widget owns the child, so it is destroyed with comEdit.
    new QLineEdit(&comEdit);
    QWidget semEdit;
    new QPushButton(&semEdit);

    struct Case {
        QWidget* form;
        QChar separador;
        QChar tecla;
        QChar esperada;
    };
    // With an edit box on the form, "." and "," both turn into the configured separator and other
    // keys pass. Without one, or with a null form, the key stays as typed.
    const Case cases[] = {
        { &comEdit, ',', '.', ',' },
        { &comEdit, ',', ',', ',' },
        { &comEdit, '.', ',', '.' },
        { &comEdit, ',', '5', '5' },
        { &semEdit, ',', '.', '.' },
        { nullptr, ',', '.', '.' },
    };
    for (const auto& c : cases) {
        FormatSettings.DecimalSeparator = c.separador;
        // The helper changes the key through its argument, so it works on a copy and c.tecla stays
        // available for the failure text.
        QChar tecla = c.tecla;
        AjustaSeparadorDecimal(c.form, tecla);
        EXPECT_EQ(tecla, c.esperada) << char(c.tecla.unicode()) << " with " << char(c.separador.unicode());
    }
    FormatSettings = salvo;
}

class JanelaTeste : public QDialog {
public:
    static inline int vivas = 0;
    static inline JanelaTeste** visto = nullptr;
    static inline JanelaTeste* apontada = nullptr;

    JanelaTeste()
    {
        ++vivas;
        // A zero timer fires once the event loop of exec runs, so the dialog closes itself without
        // a user. Just before that it copies the caller's pointer, as it stands while the window
        // is shown.
        QTimer::singleShot(0, this, [this] {
            if (visto)
                apontada = *visto;
            accept();
        });
    }
    ~JanelaTeste() override { --vivas; }
};

// Throws in place of showing; the count then tells whether the window was destroyed on the way out
// of the exception.
class JanelaQueFalha : public QDialog {
public:
    static inline int vivas = 0;
    JanelaQueFalha() { ++vivas; }
    ~JanelaQueFalha() override { --vivas; }
    int exec() override { throw Exception("falhou ao mostrar"); }
};

TEST(LibraryWindows, AbreFormModalShowsAndFreesTheWindow)
{
    JanelaTeste* form = nullptr;
    // Set before the call, because the dialog reads it while it is open.
    JanelaTeste::visto = &form;
    AbreFormModal(form);
    EXPECT_EQ(JanelaTeste::vivas, 0);
    EXPECT_NE(JanelaTeste::apontada, nullptr); // the variable named the window while it was shown
    EXPECT_EQ(form, nullptr);
    // The static outlives this test, and form is a local that it must not go on pointing to.
    JanelaTeste::visto = nullptr;
}

TEST(LibraryWindows, AbreFormModalFreesTheWindowWhenShowingFails)
{
    JanelaQueFalha* form = nullptr;
    // The exception has to reach the caller, and only after the window is freed and the variable
    // cleared.
    EXPECT_THROW(AbreFormModal(form), Exception);
    EXPECT_EQ(JanelaQueFalha::vivas, 0);
    EXPECT_EQ(form, nullptr);
}

TEST(LibrarySystem, RetornaVersaoExeHasFourNumbers)
{
    const QString salvo = QCoreApplication::applicationVersion();
    const std::pair<QString, QString> cases[] = {
        { "1.2.3.4", "1.2.3.4" },
        { "2.5", "2.5.0.0" },
        { "", TIVENCO_VERSAO }, // no application version: the build's
        { "3.1.0.17.9", "3.1.0.17" },
    };
    for (const auto& [versao, esperada] : cases) {
        QCoreApplication::setApplicationVersion(versao);
        EXPECT_EQ(RetornaVersaoExe(), esperada) << versao.toStdString();
    }
    QCoreApplication::setApplicationVersion(salvo);
}

TEST(LibrarySystem, RetornaIPLocalIsAnIpv4Address)
{
    QHostAddress a;
    // Parsing proves the text is a well-formed address; the protocol check then rules out IPv6.
    // The value itself depends on the machine, so it is not compared.
    ASSERT_TRUE(a.setAddress(RetornaIPLocal()));
    EXPECT_EQ(a.protocol(), QAbstractSocket::IPv4Protocol);
}

} // namespace
