// An INI file as a user or another program left it: every section and value read, then one value
// written and read back. The first line of the input is the value; the rest is the file.
#include "FuzzSupport.h"
#include "platform/ini/IniFile.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <cstdio>
#include <cstdlib>

namespace {
QString ArquivoIni()
{
    static const QString caminho = QDir::tempPath() + QStringLiteral("/tivenco_fuzz_ini_%1.ini").arg(getpid());
    return caminho;
}

void Falha(const char* o_que, const QString& secao, const QString& esperado, const QString& lido)
{
    std::fprintf(stderr, "%s in [%s]: expected \"%s\", read \"%s\"\n", o_que, qPrintable(secao), qPrintable(esperado),
        qPrintable(lido));
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = FuzzBytes(data, size);
    const qsizetype quebra = bytes.indexOf('\n');
    const QString valor = QString::fromUtf8(quebra < 0 ? QByteArray() : bytes.left(quebra));
    {
        QFile f(ArquivoIni());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(quebra < 0 ? bytes : bytes.mid(quebra + 1));
    }
    RefusalIsFine([&] {
        TIniFile ini(ArquivoIni());
        const QStringList secoes = ini.ReadSections();
        QList<QStringList> antes;
        for (const QString& s : secoes) {
            antes << ini.ReadSectionValues(s);
            for (const QString& chave : ini.ReadSection(s)) {
                ini.ReadInteger(s, chave, 0);
                ini.ReadFloat(s, chave, 0);
                ini.ReadBool(s, chave, false);
                ini.ReadDateTime(s, chave, TDateTime());
            }
        }
        const QString secao = secoes.isEmpty() ? QStringLiteral("NOVA") : secoes.first();
        RefusalIsFine([&] {
            ini.WriteString(secao, QStringLiteral("FUZZ_CHAVE"), valor);
            const QString lido = ini.ReadString(secao, QStringLiteral("FUZZ_CHAVE"), QString());
            if (lido != valor)
                Falha("value not read back", secao, valor, lido);
        });
        // A write leaves every other section as it was.
        for (int i = 0; i < secoes.size(); ++i) {
            if (secoes[i].compare(secao, Qt::CaseInsensitive) == 0)
                continue;
            const QStringList depois = ini.ReadSectionValues(secoes[i]);
            if (depois != antes[i])
                Falha("section changed by a write elsewhere", secoes[i], antes[i].join('|'), depois.join('|'));
        }
    });
    QFile::remove(ArquivoIni());
    return 0;
}
