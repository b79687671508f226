// Timestamps travel between the database and the fields as the stored wall clock: what a row
// holds is what a field reads and what a field writes is what the row holds, whatever the
// terminal's time zone, also at an hour the local clock skips.
#include "platform/db/Commit.h"
#include "test_dataset_db.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

class StoredDateTime : public DataSetDb {
protected:
    void SetUp() override
    {
        DataSetDb::SetUp();
        const char* tz = std::getenv("TZ");
        FHadTZ = tz != nullptr;
        if (FHadTZ)
            FTZ = tz;
        Conn->ExecuteDirect(QStringLiteral("delete from TIPOS"));
    }
    void TearDown() override
    {
        if (FHadTZ)
            setenv("TZ", FTZ.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        DataSetDb::TearDown();
    }
    static void UseZone(const char* zone)
    {
        setenv("TZ", zone, 1);
        tzset();
    }

    bool FHadTZ = false;
    std::string FTZ;
};

struct StoredCase {
    const char* text; // as Firebird writes a timestamp out
    double days; // the same moment as TDateTime: days since 1899-12-30, time as the fraction
};

constexpr double kMsPerDay = 86400000.0;

const StoredCase kCases[] = {
    { "2026-12-13 00:00:00.0000", 46369.0 }, // midnight
    { "2024-02-29 00:00:00.0000", 45351.0 }, // leap day
    { "2024-02-29 23:59:59.9990", 45351.0 + 86399999 / kMsPerDay }, // its last millisecond
    { "1900-02-28 00:00:00.0000", 60.0 }, // 1900 has no 29 February
    { "1900-03-01 12:00:00.0000", 61.5 },
    { "1899-12-29 06:00:00.0000", -1.25 }, // before day 0: the fraction's size is the time
    { "2018-11-04 00:30:00.0000", 43408.0 + 1800000 / kMsPerDay }, // skipped by São Paulo's clocks that night
};

// A DST-less zone given by rule, UTC, and a zone that had daylight saving until 2019.
const char* const kZones[] = { "UTC", "America/Sao_Paulo", "<-03>3" };

TEST_F(StoredDateTime, ReadThroughQueryAndClientDataSetAsStored)
{
    for (size_t i = 0; i < std::size(kCases); ++i)
        Conn->ExecuteDirect(
            QStringLiteral("insert into TIPOS (V, TS, DT) values ('%1', '%2', cast(cast('%2' as timestamp) as date))")
                .arg(i)
                .arg(QLatin1String(kCases[i].text)));
    for (const char* zone : kZones) {
        UseZone(zone);
        TSQLQuery q;
        q.SetSQLConnection(Conn.get());
        q.SQL().Add(QStringLiteral("select V, TS, DT from TIPOS order by V"));
        q.Open();
        Qry.SQL().Clear();
        Qry.SQL().Add(QStringLiteral("select V, TS, DT from TIPOS order by V"));
        Cds.Open();
        for (const StoredCase& c : kCases) {
            ASSERT_FALSE(q.Eof()) << zone;
            ASSERT_FALSE(Cds.Eof()) << zone;
            EXPECT_EQ(q.FieldByName("TS")->AsDateTime().Value(), c.days) << zone << ' ' << c.text;
            EXPECT_EQ(Cds.FieldByName("TS")->AsDateTime().Value(), c.days) << zone << ' ' << c.text;
            const double day = double(qint64(c.days));
            EXPECT_EQ(q.FieldByName("DT")->AsDateTime().Value(), day) << zone << ' ' << c.text;
            EXPECT_EQ(Cds.FieldByName("DT")->AsDateTime().Value(), day) << zone << ' ' << c.text;
            q.Next();
            Cds.Next();
        }
        Cds.Close();
        q.Close();
    }
}

TEST_F(StoredDateTime, WrittenFromFieldsAndParametersAsTheFieldHoldsIt)
{
    for (const char* zone : kZones) {
        UseZone(zone);
        Conn->ExecuteDirect(QStringLiteral("delete from TIPOS"));
        Qry.SQL().Clear();
        Qry.SQL().Add(QStringLiteral("select V, TS from TIPOS"));
        Cds.Open();
        Cds.FieldByName("V")->SetProviderFlags(TProviderFlag::pfInUpdate | TProviderFlag::pfInKey);
        for (size_t i = 0; i < std::size(kCases); ++i) {
            Cds.Append();
            Cds.FieldByName("V")->SetAsString(QString::number(i));
            Cds.FieldByName("TS")->SetAsDateTime(kCases[i].days);
            Cds.Post();
        }
        CommitDataSet(Conn.get(), &Cds);
        Cds.Close();
        for (size_t i = 0; i < std::size(kCases); ++i) {
            const StoredCase& c = kCases[i];
            EXPECT_EQ(Scalar(QStringLiteral("select cast(TS as varchar(24)) from TIPOS where V = '%1'").arg(i)),
                QVariant(QString::fromLatin1(c.text)))
                << zone << ' ' << c.text;
            // A parameter typed as a moment, as the modules bind dates of their own.
            TSQLQuery q;
            q.SetSQLConnection(Conn.get());
            q.SQL().Add(QStringLiteral("select count(*) from TIPOS where V = :pV and TS = :pTS"));
            q.ParamByName("pV")->SetAsString(QString::number(i));
            q.ParamByName("pTS")->SetAsDateTime(c.days);
            q.Open();
            EXPECT_EQ(q.Fields(0)->AsInteger(), 1) << zone << ' ' << c.text;
        }
    }
}

// The statement's own reading of dates, times and timestamps, NULL and a column of another type.
TEST_F(StoredDateTime, StatementReadsDatesTimesAndTimestampsAsStored)
{
    UseZone("America/Sao_Paulo");
    TSQLStatement st(Conn.get());
    for (const StoredCase& c : kCases) {
        st.Execute(QStringLiteral("select cast('%1' as timestamp), cast(cast('%1' as timestamp) as date), "
                                  "cast(cast('%1' as timestamp) as time), cast(null as timestamp), 'x' "
                                  "from rdb$database")
                       .arg(QLatin1String(c.text)));
        ASSERT_TRUE(st.Next());
        const double dia = double(qint64(c.days));
        EXPECT_EQ(st.DateTimeValue(0).Value(), c.days) << c.text;
        EXPECT_EQ(st.DateTimeValue(1).Value(), dia) << c.text;
        // The time alone: the same fraction to far below a millisecond (1.2e-8 of a day).
        EXPECT_NEAR(st.DateTimeValue(2).Value(), std::abs(c.days - dia), 1e-11) << c.text;
        EXPECT_EQ(st.DateTimeValue(3).Value(), 0.0);
        EXPECT_THROW(st.DateTimeValue(4), EDatabaseError);
        st.CloseCursor();
    }
}

// A timestamp column read into a text field keeps the text it always had.
TEST_F(StoredDateTime, TimestampIntoATextFieldKeepsItsText)
{
    UseZone("UTC");
    Conn->ExecuteDirect(QStringLiteral("insert into TIPOS (V, TS) values ('1', '2024-02-29 13:45:10.1230')"));
    TSQLQuery q;
    q.SetSQLConnection(Conn.get());
    q.SQL().Add(QStringLiteral("select TS from TIPOS"));
    q.AddField<TStringField>(QStringLiteral("TS"))->SetSize(40);
    q.Open();
    EXPECT_EQ(q.FieldByName("TS")->AsString(), QStringLiteral("2024-02-29T13:45:10.123"));
}

} // namespace
