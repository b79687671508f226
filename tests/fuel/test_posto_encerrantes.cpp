// The fuel file, its bytes written by hand from the record layout: C1, one C2 per dispensing of
// the period (160 bytes each, Windows-1252, CR LF) and C9.

#include "fuel/uArquivoCombustivel.h"
#include "tests/fuel/EstacaoTeste.h"

#include <QDir>
#include <QFile>

namespace {

class ArquivoCombustivel : public EstacaoTeste {
protected:
    void SetUp() override
    {
        EstacaoTeste::SetUp();
        Executa("insert into EMPRESA (ID, RAZAO_SOCIAL, CNPJ_CPF, INSCRICAO_RG) values (1, ' POSTO DEMONSTRACAO "
                "LTDA ', '12.345.678/0001-90', '123.456.789.110')");
        gIDEmpresa = 1;
        Dm()->Dados_Empresa(1);
        // Id, nozzle, day and time, meter, litres, status, coupon, serial, issued on, at, note, fuel.
        for (const char* linha : {
                 "1, '01', '2026-12-10 00:00:00', '2026-12-10 08:00:00', 1254.567, 20, 1, null, null, null, null, "
                 "null, 'GASOLINA COMUM', 10",
                 "2, '02', '2026-12-10 00:00:00', '2026-12-10 09:15:30', 2010.5, 10.5, 4, 123, "
                 "'ABCDEFGHIJ0123456789KLMNOPQRST', '2026-12-10', '2026-12-10 09:20:00', null, 'ÓLEO DIESEL S10', 11",
                 "3, '03', '2026-12-11 18:00:00', '2026-12-11 18:00:00', 3005, 5, 3, null, null, '2026-12-11', "
                 "'2026-12-11 18:05:00', '000077', 'GASOLINA COMUM ADITIVADA PREMIUM', 10",
                 "4, '01', '2026-12-12 00:00:00', '2026-12-12 07:00:00', 1300, 10, 1, null, null, null, null, null, "
                 "'GASOLINA COMUM', 10",
             })
            Executa(QStringLiteral("insert into ABASTECIMENTOS (ID, NUM_BICO, DATA, HORA, ENCERRANTE, LITROS, "
                                   "STATUS_ABASTEC, COO_CUPOM, NUMSERIEECF, DATA_EMISSAO, HORA_EMISSAO, "
                                   "NOTAFISCAL_NUM, DESCRICAO, IDPRODUTO) values (%1)")
                        .arg(QString::fromUtf8(linha)));
        FArquivo = FPasta.filePath(QStringLiteral("combustivel.txt"));
    }

    QByteArray Le() const
    {
        QFile f(FArquivo);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString FArquivo;
};

QByteArray Linha(std::initializer_list<const char*> campos)
{
    QByteArray r;
    for (const char* c : campos)
        r += c;
    return r + "\r\n";
}

TEST_F(ArquivoCombustivel, RecordsByHand)
{
    ASSERT_TRUE(postoarquivo::Encerrantes(EncodeDate(2026, 12, 10), EncodeDate(2026, 12, 11), FArquivo));
    const QByteArray esperado = Linha({ "C1", "12345678000190", "123456789110  ", "              ",
                                    "POSTO DEMONSTRACAO LTDA                           " })
        // Pending: note "0", no emission date or time, no serial or coupon.
        + Linha({ "C2", "12345678000190", "10             ", "21 ", "11 ", "1  ", "GASOLINA COMUM      ", "20261210",
            "080000", "000000001234567", "000000001254567", "PENDENTE  ", "          ", "        ", "      ", "      ",
            "0     ", "0000020000" })
        // On a coupon: the 30-character serial cut to 10, the fuel's Ó one byte.
        + Linha({ "C2", "12345678000190", "11             ", "22 ", "11 ", "2  ", "\xD3LEO DIESEL S10     ", "20261210",
            "091530", "000000002000000", "000000002010500", "EMITIDO CF", "ABCDEFGHIJ", "20261210", "092000", "123   ",
            "0     ", "0000010500" })
        // On a note, late on the last day: its number as an integer, the name cut to 19.
        + Linha({ "C2", "12345678000190", "10             ", "21 ", "12 ", "3  ", "GASOLINA COMUM ADIT ", "20261211",
            "180000", "000000003000000", "000000003005000", "EMITIDO NF", "          ", "20261211", "180500", "      ",
            "77    ", "0000005000" })
        + Linha({ "C9", "12345678000190", "123456789110  ", "000003" });
    const QByteArray feito = Le();
    EXPECT_EQ(feito, esperado);
    const QList<QByteArray> linhas = feito.split('\n');
    for (const QByteArray& l : linhas) {
        if (l.startsWith("C2")) {
            EXPECT_EQ(l.size(), 161) << l.constData(); // 160 and the CR
        }
    }
}

TEST_F(ArquivoCombustivel, NoRowsOrAFailureLeaveNoFile)
{
    // No dispensing in the period: false, and a file of that name stays as it was.
    {
        QFile f(FArquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ANTERIOR");
    }
    EXPECT_FALSE(postoarquivo::Encerrantes(EncodeDate(2026, 11, 1), EncodeDate(2026, 11, 30), FArquivo));
    EXPECT_EQ(Le(), "ANTERIOR");
    QFile::remove(FArquivo);
    EXPECT_FALSE(postoarquivo::Encerrantes(EncodeDate(2026, 11, 1), EncodeDate(2026, 11, 30), FArquivo));
    EXPECT_FALSE(QFile::exists(FArquivo));

    // A folder that cannot take the file: false, nothing left behind.
    const QString semPasta = FPasta.filePath(QStringLiteral("nao-existe/combustivel.txt"));
    EXPECT_FALSE(postoarquivo::Encerrantes(EncodeDate(2026, 12, 10), EncodeDate(2026, 12, 11), semPasta));
    EXPECT_FALSE(QFile::exists(semPasta));
    EXPECT_EQ(QDir(FPasta.path()).entryList({ QStringLiteral("*combustivel*") }, QDir::Files), QStringList());
}

} // namespace
