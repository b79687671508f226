// Field values as text: display formats, regional settings, text typed back into fields.
#include "platform/db/ClientDataSet.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/Format.h"

#include <gtest/gtest.h>

namespace {

// One in-memory row holding a field of each kind the tests format.
class FieldText : public ::testing::Test {
protected:
    // The fields are added before CreateDataSet, which builds the in-memory dataset from them.
    // Append then leaves one open row that the tests write into directly; none of them posts it.
    void SetUp() override
    {
        FormatSettings = TFormatSettings::Brazilian();
        Preco = Cds.AddField<TFloatField>("PRECO");
        // The label is what conversion errors call the field. HORA gets none on purpose of the
        // message test, where its error shows the plain field name instead.
        Preco->SetDisplayLabel(QStringLiteral("Preço"));
        Quant = Cds.AddField<TIntegerField>("QUANT");
        Quant->SetDisplayLabel(QStringLiteral("Quantidade"));
        Valor = Cds.AddField<TFMTBCDField>("VALOR");
        Data = Cds.AddField<TDateField>("DATA");
        Data->SetDisplayLabel(QStringLiteral("Data"));
        Hora = Cds.AddField<TTimeField>("HORA");
        Momento = Cds.AddField<TSQLTimeStampField>("MOMENTO");
        Nome = Cds.AddField<TStringField>("NOME");
        // This size makes the typed text ABCDEFG come back as ABCDE.
        Nome->SetSize(5);
        Flag = Cds.AddField<TStringField>("FLAG");
        Flag->SetSize(1);
        Cds.CreateDataSet();
        Cds.Append();
    }
    // FormatSettings is global, so a test that swaps the separators would otherwise change the
    // results of tests outside this fixture too.
    void TearDown() override { FormatSettings = TFormatSettings::Brazilian(); }

    TClientDataSet Cds;
    TField* Preco;
    TField* Quant;
    TField* Valor;
    TField* Data;
    TField* Hora;
    TField* Momento;
    TField* Nome;
    TField* Flag;
};

// In a format the comma and the point are fixed marks for grouping and decimals; the characters
// shown come from FormatSettings. So 1234.5 under ###,##0.00 reads 1.234,50 here.
TEST_F(FieldText, DisplayTextFollowsFormatAndRegionalSettings)
{
    struct Case {
        const char* field;
        QVariant value;
        const char* format;
        const char* expected;
    };
    const TDateTime dec10 = EncodeDate(2026, 12, 10);
    const TDateTime at140509 = EncodeTime(14, 5, 9, 0);
    // The less obvious rows: -0.001 rounds to zero and loses its sign, a second section after the
    // semicolon replaces the minus sign, a third one serves zero, and mm right after hh means
    // minutes, not months. A timestamp at midnight shows the date alone when it has no format.
    const Case cases[] = {
        { "PRECO", 1234.5, "", "1234,5" },
        { "PRECO", 0.1, "", "0,1" },
        { "PRECO", 3.0, "", "3" },
        { "PRECO", 1234.5, "###,##0.00", "1.234,50" },
        { "PRECO", -1234.5, "#,##0.00", "-1.234,50" },
        { "PRECO", 1234567.891, "###,###,##0.000", "1.234.567,891" },
        { "PRECO", 0.5, "#,##0.00", "0,50" },
        { "PRECO", 0.5, ".00", ",50" },
        { "PRECO", 1.005, "0.00", "1,01" }, // halves away from zero on the decimal digits
        { "PRECO", 2.345, "0.00", "2,35" },
        { "PRECO", -0.001, "0.00", "0,00" },
        { "PRECO", 12.0, "0.##", "12" },
        { "PRECO", 12.5, "0.0#", "12,5" },
        { "PRECO", -5.0, "#,##0.00;(#,##0.00)", "(5,00)" },
        { "PRECO", 0.0, "#,##0.00;(#,##0.00);Zero", "Zero" },
        { "PRECO", 7.5, "R$ #,##0.00", "R$ 7,50" },
        { "QUANT", 42, "", "42" },
        { "QUANT", 42, "000", "042" },
        { "QUANT", 1234567, "#,##0", "1.234.567" },
        { "VALOR", 12.5, "", "12,5" },
        { "VALOR", 99.999, "##,##0.00", "100,00" },
        { "DATA", double(dec10), "", "10/12/2026" },
        { "DATA", double(dec10), "dd/mm/yy", "10/12/26" },
        { "DATA", double(dec10), "yyyy-mm-dd", "2026-12-10" },
        { "HORA", double(at140509), "", "14:05:09" },
        { "HORA", double(at140509), "hh:mm", "14:05" },
        { "MOMENTO", double(dec10), "", "10/12/2026" },
        { "MOMENTO", double(dec10) + double(at140509), "", "10/12/2026 14:05:09" },
        { "MOMENTO", double(dec10) + double(at140509), "dd/mm/yyyy hh:nn", "10/12/2026 14:05" },
        { "PRECO", QVariant(), "###,##0.00", "" },
        { "DATA", QVariant(), "", "" },
    };
    for (const Case& c : cases) {
        TField* f = Cds.FieldByName(QString::fromLatin1(c.field));
        // Set for every case, because the field keeps its format and the previous row's would
        // carry over. An empty format brings back the default text.
        f->SetDisplayFormat(QString::fromLatin1(c.format));
        f->SetValue(c.value);
        EXPECT_EQ(f->DisplayText(), QString::fromUtf8(c.expected)) << c.field << " " << c.format;
    }
}

TEST_F(FieldText, OtherRegionalSettingsChangeTheSeparators)
{
    FormatSettings.DecimalSeparator = QLatin1Char('.');
    FormatSettings.ThousandSeparator = QLatin1Char(',');
    FormatSettings.DateSeparator = QLatin1Char('-');
    // The slash in the format stands for DateSeparator, so with a hyphen set above, the date shows
    // as 2026-12-10.
    FormatSettings.ShortDateFormat = QStringLiteral("yyyy/mm/dd");
    Preco->SetDisplayFormat(QStringLiteral("#,##0.00"));
    Preco->SetAsFloat(1234.5);
    EXPECT_EQ(Preco->DisplayText(), QStringLiteral("1,234.50"));
    // Reading follows the same settings as showing: the text is taken year first.
    Data->SetAsString(QStringLiteral("2026-12-10"));
    EXPECT_EQ(Data->AsDateTime(), EncodeDate(2026, 12, 10));
    EXPECT_EQ(Data->DisplayText(), QStringLiteral("2026-12-10"));
}

TEST_F(FieldText, TextTypedIntoFieldsConvertsWithRegionalSettings)
{
    struct Case {
        const char* field;
        const char* text;
        QVariant expected;
    };
    // Day comes before month, so 1/2/2026 is the first of February. A date holding just the
    // separators of an empty edit mask counts as no value, and blanks around a number are ignored.
    const Case cases[] = {
        { "PRECO", "12,5", 12.5 }, { "PRECO", " 1.234,56 ", 1234.56 }, { "PRECO", "-0,25", -0.25 },
        { "PRECO", ",5", 0.5 }, { "PRECO", "", QVariant() }, { "QUANT", "17", 17 }, { "QUANT", "-3", -3 },
        { "VALOR", "10,0001", 10.0001 }, { "DATA", "10/12/2026", double(EncodeDate(2026, 12, 10)) },
        { "DATA", "1/2/2026", double(EncodeDate(2026, 2, 1)) }, { "DATA", "  /  /    ", QVariant() },
        { "HORA", "14:05", double(EncodeTime(14, 5, 0, 0)) }, { "HORA", "14:05:09", double(EncodeTime(14, 5, 9, 0)) },
        { "MOMENTO", "10/12/2026 14:05:09", double(EncodeDate(2026, 12, 10)) + double(EncodeTime(14, 5, 9, 0)) },
        { "NOME", "ABCDEFG", QStringLiteral("ABCDE") }, // cut to the field's size
        { "FLAG", "", QVariant() }, // an empty text is no value
    };
    for (const Case& c : cases) {
        TField* f = Cds.FieldByName(QString::fromLatin1(c.field));
        f->SetAsString(QString::fromUtf8(c.text));
        EXPECT_EQ(f->Value(), c.expected) << c.field << " '" << c.text << "'";
        // An invalid QVariant in the table stands for a field that must end up null.
        EXPECT_EQ(f->IsNull(), !c.expected.isValid()) << c.field;
    }
}

TEST_F(FieldText, BadTextRaisesAClearErrorAndKeepsTheValue)
{
    struct Case {
        const char* field;
        const char* text;
        const char* message;
    };
    // The point is a thousand separator here: 1.234,56 is accepted in the test above, yet 12.34 is
    // refused rather than read as 1234 or 12,34. The 31st of February has the right shape but is
    // no date, and is refused as well.
    const Case cases[] = {
        { "PRECO", "abc", "'abc' is not a valid floating point value for field 'Preço'" },
        { "PRECO", "1,2,3", "'1,2,3' is not a valid floating point value for field 'Preço'" },
        { "PRECO", "12.34", "'12.34' is not a valid floating point value for field 'Preço'" },
        { "QUANT", "12a", "'12a' is not a valid integer value for field 'Quantidade'" },
        { "QUANT", "1,5", "'1,5' is not a valid integer value for field 'Quantidade'" },
        { "DATA", "31/02/2026", "'31/02/2026' is not a valid date for field 'Data'" },
        { "DATA", "amanhã", "'amanhã' is not a valid date for field 'Data'" },
        { "HORA", "25:00", "'25:00' is not a valid time for field 'HORA'" },
    };
    for (const Case& c : cases) {
        TField* f = Cds.FieldByName(QString::fromLatin1(c.field));
        // Puts a value in first, so that refused text which cleared the field would show in the
        // null check below.
        f->SetAsInteger(1);
        try {
            f->SetAsString(QString::fromUtf8(c.text));
            // ADD_FAILURE lets the loop go on, so one accepted text does not hide the results of
            // the later cases.
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.message));
        }
        EXPECT_FALSE(f->IsNull()) << c.field;
    }
    // A 32-bit integer ends at 2147483647; a larger number must raise instead of wrapping round.
    EXPECT_THROW(Cds.FieldByName("QUANT")->SetAsFloat(1e12), EDatabaseError);
}

TEST_F(FieldText, ReadingAsOtherTypes)
{
    Preco->SetAsFloat(2.5);
    EXPECT_EQ(Preco->AsString(), QStringLiteral("2,5"));
    EXPECT_EQ(Preco->AsInteger(), 2); // to the even neighbour, as Round did
    // A Currency is a whole number of ten-thousandths: 2.5 times 10000 is 25000.
    EXPECT_EQ(Preco->AsCurrency(), Currency::FromRaw(25000));
    Quant->SetAsString(QStringLiteral("7"));
    EXPECT_EQ(Quant->AsFloat(), 7.0);
    EXPECT_EQ(Quant->AsString(), QStringLiteral("7"));
    // The added 0.5 is noon, half of a day, and it must be gone when the date is read back.
    Data->SetAsDateTime(double(EncodeDate(2026, 12, 10)) + 0.5);
    EXPECT_EQ(Data->AsDateTime(), EncodeDate(2026, 12, 10)); // a date field keeps the day only
    // The opposite of the date field: the day is dropped and 08:30 stays.
    Hora->SetAsDateTime(double(EncodeDate(2026, 12, 10)) + double(EncodeTime(8, 30, 0, 0)));
    EXPECT_EQ(Hora->AsString(), QStringLiteral("08:30:00"));
    Flag->SetAsString(QStringLiteral("S"));
    EXPECT_EQ(Flag->AsString(), QStringLiteral("S"));
    // A null field reads as empty text and as zero without raising, so IsNull is the way to tell
    // null from a real zero.
    Nome->Clear();
    EXPECT_TRUE(Nome->IsNull());
    EXPECT_EQ(Nome->AsString(), QString());
    EXPECT_EQ(Nome->AsInteger(), 0);
    Valor->SetAsCurrency(Currency::FromRaw(123456)); // 12.3456
    EXPECT_EQ(Valor->AsCurrency(), Currency::FromRaw(123456));
}

TEST(FieldTypeNames, NamesTheRowSignatureReads)
{
    // The exact spelling is what counts, and it does not always follow from the enumerator:
    // ftFMTBcd gives FMTBcdField, ftTimeStamp gives SQLTimeStamp, and ftSmallint gains a capital
    // I.
    const std::pair<TFieldType, const char*> cases[] = {
        { TFieldType::ftString, "String" },
        { TFieldType::ftInteger, "Integer" },
        { TFieldType::ftFloat, "Float" },
        { TFieldType::ftCurrency, "Currency" },
        { TFieldType::ftFMTBcd, "FMTBcdField" },
        { TFieldType::ftDate, "Date" },
        { TFieldType::ftTime, "Time" },
        { TFieldType::ftDateTime, "DateTime" },
        { TFieldType::ftTimeStamp, "SQLTimeStamp" },
        { TFieldType::ftSmallint, "SmallInt" },
        { TFieldType::ftLargeint, "LargeInt" },
        { TFieldType::ftMemo, "Memo" },
        { TFieldType::ftBlob, "Blob" },
        { TFieldType::ftBoolean, "Boolean" },
    };
    for (const auto& [type, name] : cases)
        EXPECT_EQ(FieldTypeName(type), QLatin1String(name));
}

} // namespace
