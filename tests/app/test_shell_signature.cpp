// The row signature: the text form of each field type, checked against digests computed outside
// the program (md5sum of the text shown), under the regional settings and under "." settings.
#include "core/uAssinaturaRegistro.h"
#include "core/uLibrary.h"
#include "platform/db/ClientDataSet.h"
#include "platform/sys/Format.h"

#include <gtest/gtest.h>

namespace {

// Builds in-memory datasets, signs the current row through GeraMD5Registro or a
// TAssinaturaRegistro, and compares the result with fixed MD5 digests. The signed text is the
// field texts joined in field order with no separator. Decimal texts follow the global
// FormatSettings, which the fixture saves, sets to the Brazilian form for the test body and puts
// back afterwards. MontaLinha supplies the wide row; the other tests build small datasets of their
// own, and the last one walks several rows with one signer.
class RowSignature : public ::testing::Test {
protected:
    // The copy must be taken before the assignment; in the other order TearDown would put back the
    // Brazilian settings and later tests would inherit them.
    void SetUp() override
    {
        FSalvo = FormatSettings;
        FormatSettings = TFormatSettings::Brazilian();
    }
    void TearDown() override { FormatSettings = FSalvo; }

    // A row with a field of every type, the three skipped names among them.
    void MontaLinha(TClientDataSet& cds)
    {
        // A reference, so the definitions go into the dataset itself. They must be complete before
        // CreateDataSet, and their order is the order of the signed text.
        auto& d = cds.FieldDefs();
        d.Add("ID", TFieldType::ftInteger);
        d.Add("NOME", TFieldType::ftString, 20);
        d.Add("md5registro", TFieldType::ftString, 32);
        d.Add("FLAG", TFieldType::ftString, 1);
        d.Add("PEQ", TFieldType::ftSmallint);
        d.Add("GRANDE", TFieldType::ftLargeint);
        d.Add("ATIVO", TFieldType::ftBoolean);
        d.Add("PRECO", TFieldType::ftFloat);
        d.Add("VALOR", TFieldType::ftCurrency);
        d.Add("ALIQ", TFieldType::ftFMTBcd, 4);
        d.Add("DATA", TFieldType::ftDate);
        d.Add("HORA", TFieldType::ftTime);
        d.Add("MOMENTO", TFieldType::ftTimeStamp);
        d.Add("MEIA_NOITE", TFieldType::ftTimeStamp);
        d.Add("QUANDO", TFieldType::ftDateTime);
        d.Add("OBS", TFieldType::ftMemo);
        d.Add("BIN", TFieldType::ftBlob);
        d.Add("COO_1", TFieldType::ftInteger);
        // The three NULO_ fields get no value below, so they are null in the posted row: the
        // integer signs as 0, the string adds nothing and the date signs as day zero, 30/12/1899.
        d.Add("NULO_INT", TFieldType::ftInteger);
        d.Add("NULO_STR", TFieldType::ftString, 10);
        d.Add("NULO_DATA", TFieldType::ftDate);
        d.Add("CCF_1", TFieldType::ftInteger);
        d.Add("NEG", TFieldType::ftInteger);
        cds.CreateDataSet();
        cds.Append();
        cds.FieldByName("ID")->SetAsInteger(42);
        cds.FieldByName("NOME")->SetAsString(QStringLiteral("  Café ABC "));
        cds.FieldByName("md5registro")->SetAsString("0123456789ABCDEF0123456789ABCDEF");
        cds.FieldByName("FLAG")->SetAsString("S");
        cds.FieldByName("PEQ")->SetAsInteger(7);
        cds.FieldByName("GRANDE")->SetAsLargeInt(9000000000LL);
        cds.FieldByName("ATIVO")->SetAsBoolean(true);
        cds.FieldByName("PRECO")->SetAsFloat(12.5);
        cds.FieldByName("VALOR")->SetAsFloat(3);
        cds.FieldByName("ALIQ")->SetAsFloat(0.1);
        cds.FieldByName("DATA")->SetAsDateTime(EncodeDate(2026, 12, 10));
        // A time alone has day part 0, which is 30/12/1899, and that date is signed in front of
        // the time.
        cds.FieldByName("HORA")->SetAsDateTime(EncodeTime(14, 5, 9, 0));
        cds.FieldByName("MOMENTO")->SetAsDateTime(EncodeDate(2026, 12, 10) + EncodeTime(14, 5, 9, 0));
        // With no time part a timestamp signs as the date only, unlike MOMENTO just above, whose
        // fraction of a day adds 14:05:09.
        cds.FieldByName("MEIA_NOITE")->SetAsDateTime(EncodeDate(2026, 12, 10));
        cds.FieldByName("QUANDO")->SetAsDateTime(EncodeDate(2027, 1, 1) + EncodeTime(8, 0, 0, 0));
        cds.FieldByName("OBS")->SetAsString("memo");
        cds.FieldByName("BIN")->SetAsBytes(QByteArray("\x01\x02", 2));
        cds.FieldByName("COO_1")->SetAsInteger(5);
        cds.FieldByName("CCF_1")->SetAsInteger(6);
        cds.FieldByName("NEG")->SetAsInteger(-5);
        cds.Post();
    }

    TFormatSettings FSalvo;
};

TEST_F(RowSignature, EveryFieldTypeAgainstAnOutsideDigest)
{
    TClientDataSet cds;
    MontaLinha(cds);
    // Text form, field by field: 42 | Caf? ABC (trimmed; é becomes "?" in the ASCII digest) | S |
    // 12,5 | 3 | 0,1 | 10/12/2026 | 30/12/1899 14:05:09 | 10/12/2026 14:05:09 | 10/12/2026 |
    // 01/01/2027 08:00:00 | 0 (null integer) | (null text) | 30/12/1899 (null date) | -5.
    // Smallint, Largeint, Boolean, Memo, Blob add nothing; md5registro, COO_1, CCF_1 are skipped.
    // printf '%s' '42Caf? ABCS12,530,110/12/202630/12/1899 14:05:0910/12/2026 14:05:0910/12/2026''01/01/2027
    // 08:00:00030/12/1899-5' | md5sum
    EXPECT_EQ(GeraMD5Registro(&cds), QStringLiteral("71A29599159F5067065E20D571DFD7E5"));

    // The same row under "." settings: the decimal texts become 12.5 and 0.1.
    FormatSettings.DecimalSeparator = QLatin1Char('.');
    // Moved along with the decimal mark so that the two stay different characters. No signed
    // number is grouped, so this one leaves no trace in the text.
    FormatSettings.ThousandSeparator = QLatin1Char(',');
    EXPECT_EQ(GeraMD5Registro(&cds), QStringLiteral("832DDA2AA823D1EF60BF6286D09BB16A"));
}

// The expected value is the MD5 of zero bytes. MD5REGISTRO and Coo_1 are written here in another
// case than in MontaLinha, so the skip by name has to ignore case; S and M are left out by their
// type.
TEST_F(RowSignature, RowOfOnlyNonContributingFieldsSignsTheEmptyText)
{
    TClientDataSet cds;
    cds.FieldDefs().Add("MD5REGISTRO", TFieldType::ftString, 32);
    cds.FieldDefs().Add("S", TFieldType::ftSmallint);
    cds.FieldDefs().Add("M", TFieldType::ftMemo);
    cds.FieldDefs().Add("Coo_1", TFieldType::ftInteger);
    cds.CreateDataSet();
    // No current record: the empty values are signed.
    EXPECT_EQ(GeraMD5Registro(&cds), QStringLiteral("D41D8CD98F00B204E9800998ECF8427E"));
    // Now the same fields hold 3, texto, 9 and X; an unchanged digest shows that they are skipped
    // even when filled, not merely signed as empty.
    cds.Append();
    cds.FieldByName("S")->SetAsInteger(3);
    cds.FieldByName("M")->SetAsString("texto");
    cds.FieldByName("Coo_1")->SetAsInteger(9);
    cds.FieldByName("MD5REGISTRO")->SetAsString("X");
    cds.Post();
    EXPECT_EQ(GeraMD5Registro(&cds), QStringLiteral("D41D8CD98F00B204E9800998ECF8427E"));
}

TEST_F(RowSignature, SingleFieldTextForms)
{
    // The digests rest on the Brazilian settings from SetUp: 1234567.891 signs as 1234567,891,
    // with a decimal comma and no thousands mark.
    struct Caso {
        TFieldType tipo;
        QVariant valor;
        const char* texto; // the field's text form; md5 is printf '%s' TEXT | md5sum
        const char* md5;
    } casos[] = {
        { TFieldType::ftString, QStringLiteral("  ABC "), "ABC", "902FBDD2B1DF0C4F70B4A5D23525E932" },
        { TFieldType::ftInteger, -5, "-5", "47C1B025FA18EA96C33FBB6718688C0F" },
        { TFieldType::ftFloat, 0.1, "0,1", "D192E0C4AD64A9C35FE32972477E4CD8" },
        { TFieldType::ftFMTBcd, 1234567.891, "1234567,891", "4A1FBA2907992C69DBB22640404FCD9F" },
        { TFieldType::ftTimeStamp, double(EncodeDate(2026, 12, 10)), "10/12/2026", "40CE50B1F2F48401B17CC0D4403054E8" },
        { TFieldType::ftTimeStamp, double(EncodeDate(2026, 12, 10) + EncodeTime(14, 5, 9, 0)), "10/12/2026 14:05:09",
            "7F00D8E67A20EBEC1DD938ECFC15BB91" },
    };
    for (const Caso& c : casos) {
        TClientDataSet cds;
        cds.FieldDefs().Add("CAMPO", c.tipo, c.tipo == TFieldType::ftString ? 10 : 0);
        cds.CreateDataSet();
        cds.Append();
        cds.FieldByName("CAMPO")->SetValue(c.valor);
        cds.Post();
        // The text itself isn't compared, only printed on failure, to show which case broke and
        // what should have been hashed.
        EXPECT_EQ(GeraMD5Registro(&cds), QLatin1String(c.md5)) << c.texto;
    }
}

// One signer walks many rows: a value repeated, changed or gone null from one row to the next
// gives each row its own text (md5 is printf '%s' TEXT | md5sum), and the stored signature is
// compared blanks aside.
TEST_F(RowSignature, RowAfterRowWithOneSigner)
{
    TClientDataSet cds;
    auto& d = cds.FieldDefs();
    d.Add("ID", TFieldType::ftInteger);
    d.Add("NOME", TFieldType::ftString, 20);
    d.Add("PRECO", TFieldType::ftFloat);
    d.Add("MOMENTO", TFieldType::ftTimeStamp);
    // Wider than the 32 digits because the first row stores its signature with blanks around it,
    // 35 characters in all.
    d.Add("MD5REGISTRO", TFieldType::ftString, 40);
    cds.CreateDataSet();
    const TDateTime momento = EncodeDate(2026, 12, 10) + EncodeTime(14, 5, 9, 0);
    // Row 2 turns three fields null and signs 2, nothing for the name, 0 for the price and
    // 30/12/1899. Row 3 brings back the values of row 1, so text held over from the row before
    // would show. Rows 2 and 4 store the digest of the row before them, the latter in lower case,
    // so confere is false there.
    const struct {
        QVariant id, nome, preco, momento;
        const char* guardado;
        const char* texto;
        const char* md5;
        bool confere;
    } linhas[] = {
        { 1, QStringLiteral(" A "), 2.5, double(momento), "  A91723D4E6201AD5DA76328843942982 ",
            "1A2,510/12/2026 14:05:09", "A91723D4E6201AD5DA76328843942982", true },
        { 2, QVariant(), QVariant(), QVariant(), "A91723D4E6201AD5DA76328843942982", "2030/12/1899",
            "98EA7BB09512BF99F760EE038415D3EA", false },
        { 3, QStringLiteral("A"), 2.5, double(momento), "0A780072C4A497CE5D15B6B691CE620E", "3A2,510/12/2026 14:05:09",
            "0A780072C4A497CE5D15B6B691CE620E", true },
        { -4, QStringLiteral("Ção"), 0.1, double(EncodeDate(2026, 12, 10)), "0a780072c4a497ce5d15b6b691ce620e",
            "-4??o0,110/12/2026", "B4F814DD3C83160F6F2590BD8213CF29", false },
    };
    for (const auto& l : linhas) {
        cds.Append();
        cds.FieldByName("ID")->SetValue(l.id);
        cds.FieldByName("NOME")->SetValue(l.nome);
        cds.FieldByName("PRECO")->SetValue(l.preco);
        cds.FieldByName("MOMENTO")->SetValue(l.momento);
        cds.FieldByName("MD5REGISTRO")->SetAsString(QLatin1String(l.guardado));
        cds.Post();
    }
    // Built once and kept while the cursor moves: Gera and Confere take no row and work on the
    // current record, so Next must come after both checks.
    TAssinaturaRegistro assinatura(&cds);
    cds.First();
    for (const auto& l : linhas) {
        ASSERT_FALSE(cds.Eof());
        EXPECT_EQ(assinatura.Gera(), QLatin1String(l.md5)) << l.texto;
        EXPECT_EQ(assinatura.Confere(), l.confere) << l.texto;
        cds.Next();
    }
}

} // namespace
