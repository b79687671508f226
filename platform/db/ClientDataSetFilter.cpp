/*
 * Turns the text of a dataset filter into a tree of TFilterExpression nodes and evaluates that
 * tree against the values of one row. The Parser pulls tokens from its Lexer with one token of
 * lookahead, and each grammar level calls the next tighter one, from OR down to a single operand.
 * Fields are looked up and literals converted while the tree is built, so Matches does no parsing,
 * and a syntax error or unknown field is raised before a row is tested. The nodes own their
 * children but merely point at the dataset's fields, so a tree must be dropped before those fields
 * are destroyed.
 */
#include "platform/db/ClientDataSetFilter.h"

#include "platform/db/DataSet.h"
#include "platform/db/DataSetCompare.h"
#include "platform/sys/Exceptions.h"

#include <QRegularExpression>
#include <vector>

namespace {

enum class TokKind { End, Name, Text, Number, Op, LParen, RParen, Comma };

struct Token {
    TokKind Kind = TokKind::End;
    QString Text;
};

// Holds the current token already read: the constructor reads the first one, and Take returns the
// current one and reads the next. A malformed token is therefore reported while the token before
// it is being taken, or by the constructor if it comes first.
class Lexer {
public:
    explicit Lexer(const QString& s)
        : FText(s)
    {
        Advance();
    }
    const Token& Peek() const { return FTok; }
    Token Take()
    {
        Token t = FTok;
        Advance();
        return t;
    }
    // Quotes the whole filter text in the message, not a position. It does not return, so callers
    // need no value or branch after it.
    [[noreturn]] void Fail(const QString& what) const
    {
        throw EDatabaseError(QStringLiteral("Filter expression incorrectly formatted: %1 in '%2'").arg(what, FText));
    }

private:
    void Advance()
    {
        const QString& s = FText;
        while (FPos < s.size() && s[FPos].isSpace())
            ++FPos;
        // The default token is End, so once the text has run out this call and later ones leave
        // End as the current token.
        FTok = Token();
        if (FPos >= s.size())
            return;
        const QChar c = s[FPos];
        if (c == QLatin1Char('\'')) {
            QString v;
            ++FPos;
            for (;;) {
                if (FPos >= s.size())
                    Fail(QStringLiteral("unterminated text"));
                // A doubled quote is tested before the closing one, since both start with the same
                // character: 'it''s' gives the text it's.
                if (s[FPos] == QLatin1Char('\'')) {
                    if (FPos + 1 < s.size() && s[FPos + 1] == QLatin1Char('\'')) {
                        v += QLatin1Char('\'');
                        FPos += 2;
                        continue;
                    }
                    ++FPos;
                    break;
                }
                v += s[FPos++];
            }
            FTok = { TokKind::Text, v };
            return;
        }
        if (c == QLatin1Char('[') || c == QLatin1Char('"')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char('"');
            // There is no escape inside a delimited name: it runs to the first closing character
            // and keeps inner spaces, so [Unit price] gives Unit price.
            const int end = s.indexOf(close, FPos + 1);
            if (end < 0)
                Fail(QStringLiteral("unterminated name"));
            FTok = { TokKind::Name, s.mid(FPos + 1, end - FPos - 1) };
            FPos = end + 1;
            return;
        }
        if (c.isDigit() || (c == QLatin1Char('.') && FPos + 1 < s.size() && s[FPos + 1].isDigit())) {
            const int start = FPos;
            while (FPos < s.size() && (s[FPos].isDigit() || s[FPos] == QLatin1Char('.')))
                ++FPos;
            FTok = { TokKind::Number, s.mid(start, FPos - start) };
            return;
        }
        if (c.isLetter() || c == QLatin1Char('_')) {
            const int start = FPos;
            while (FPos < s.size() && (s[FPos].isLetterOrNumber() || s[FPos] == QLatin1Char('_')))
                ++FPos;
            FTok = { TokKind::Name, s.mid(start, FPos - start) };
            return;
        }
        if (c == QLatin1Char('(')) {
            ++FPos;
            FTok = { TokKind::LParen, QStringLiteral("(") };
            return;
        }
        if (c == QLatin1Char(')')) {
            ++FPos;
            FTok = { TokKind::RParen, QStringLiteral(")") };
            return;
        }
        if (c == QLatin1Char(',')) {
            ++FPos;
            FTok = { TokKind::Comma, QStringLiteral(",") };
            return;
        }
        // The two-character operators must come first; with "<" ahead of "<=", the text A <= 5
        // would be split into "<" and "=".
        for (const char* op : { "<>", "<=", ">=", "=", "<", ">" }) {
            const QLatin1String o(op);
            if (s.mid(FPos, o.size()) == o) {
                FPos += o.size();
                FTok = { TokKind::Op, o };
                return;
            }
        }
        Fail(QStringLiteral("unexpected '%1'").arg(c));
    }

    QString FText;
    int FPos = 0;
    Token FTok;
};

// Keywords have no token kind of their own. A Name counts as a keyword only where the parser asks
// for that word, so a field called LIKE can still stand as the left operand.
bool IsWord(const Token& t, const char* word)
{
    return t.Kind == TokKind::Name && t.Text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// ---- Operands

struct Operand {
    // Field decides the kind of operand: when it is null the operand is Literal, and an invalid
    // Literal then means NULL. The dataset owns the field.
    const TField* Field = nullptr; // a field of the row
    int Case = 0; // 1 UPPER, -1 LOWER
    QVariant Literal; // else a literal (text as typed, or a number)
    bool LiteralIsText = false;

    QVariant Value(const QVariant* values) const
    {
        if (!Field)
            return Literal;
        const QVariant& v = values[Field->Index()];
        // A null value skips the case change, because toString would turn it into an empty but
        // valid text and IS NULL would no longer hold for UPPER(field).
        if (Case != 0 && v.isValid())
            return Case > 0 ? v.toString().toUpper() : v.toString().toLower();
        return v;
    }
};

class Node : public TFilterExpression { };

// Joins two conditions it owns. Longer chains nest to the left, so A OR B OR C is (A OR B) OR C,
// and the right side is not evaluated once the left one has decided the result.
class AndOr : public Node {
public:
    AndOr(bool isAnd, std::unique_ptr<TFilterExpression> a, std::unique_ptr<TFilterExpression> b)
        : FAnd(isAnd)
        , FA(std::move(a))
        , FB(std::move(b))
    {
    }
    bool Matches(const QVariant* v) const override
    {
        return FAnd ? (FA->Matches(v) && FB->Matches(v)) : (FA->Matches(v) || FB->Matches(v));
    }

private:
    bool FAnd;
    std::unique_ptr<TFilterExpression> FA, FB;
};

// Plain two-valued negation with no "unknown" result. For a null A the condition A <> 5 is false,
// but NOT (A = 5) is true, because the inner comparison gives false.
class Not : public Node {
public:
    explicit Not(std::unique_ptr<TFilterExpression> a)
        : FA(std::move(a))
    {
    }
    bool Matches(const QVariant* v) const override { return !FA->Matches(v); }

private:
    std::unique_ptr<TFilterExpression> FA;
};

class IsNull : public Node {
public:
    IsNull(Operand a, bool negate)
        : FA(std::move(a))
        , FNegate(negate)
    {
    }
    // An invalid value is null. IS NULL has FNegate false and so matches when isValid is false; IS
    // NOT NULL matches when both are true.
    bool Matches(const QVariant* v) const override { return FA.Value(v).isValid() == FNegate; }

private:
    Operand FA;
    bool FNegate;
};

// Compares two operands, of which either, both or neither may be a field. Everything that depends
// on the types is settled in the constructor, so that Matches does only the per-row work.
class Compare : public Node {
public:
    Compare(Operand a, QString op, Operand b)
        : FA(std::move(a))
        , FOp(std::move(op))
        , FB(std::move(b))
    {
        // A literal compared with a field takes the field's type once, here.
        if (FA.Field && !FB.Field)
            Prepare(FA, FB);
        else if (FB.Field && !FA.Field)
            Prepare(FB, FA);
        // The left field's type wins when both sides are fields, and two literals compare as text.
        // UPPER or LOWER on either side forces text, since Value then returns a string whatever
        // the field's type is.
        FType = FA.Field ? FA.Field->DataType() : (FB.Field ? FB.Field->DataType() : TFieldType::ftString);
        if (FA.Case != 0 || FB.Case != 0)
            FType = TFieldType::ftString;
    }
    bool Matches(const QVariant* values) const override
    {
        const QVariant a = FA.Value(values);
        const QVariant b = FB.Value(values);
        // Null equals null, so A = NULL finds the null rows. Every other operator gives false as
        // soon as one side is null, including A <> NULL for a row where A has a value.
        if (!a.isValid() || !b.isValid())
            return FOp == QLatin1String("=") ? (!a.isValid() && !b.isValid()) : false;
        if (FPartial) {
            // The literal holding the prefix may stand on either side, so the side without a field
            // is the prefix. The match is case-sensitive: NAME = 'Ab*' accepts Abel but not abel.
            const QString& prefix = (FA.Field ? b : a).toString();
            const bool starts = (FA.Field ? a : b).toString().startsWith(prefix);
            return FOp == QLatin1String("<>") ? !starts : starts;
        }
        const int c = CompareFieldValues(FType, a, b);
        if (FOp == QLatin1String("="))
            return c == 0;
        if (FOp == QLatin1String("<>"))
            return c != 0;
        if (FOp == QLatin1String("<"))
            return c < 0;
        if (FOp == QLatin1String(">"))
            return c > 0;
        if (FOp == QLatin1String("<="))
            return c <= 0;
        return c >= 0;
    }

private:
    // Adjusts the literal to the field it is compared with, and sets FPartial when the literal is
    // a prefix. It reads FOp, so the operator must already be stored when the constructor calls
    // it.
    void Prepare(const Operand& field, Operand& literal)
    {
        // A NULL literal stays invalid, which is what the null test in Matches relies on.
        if (!literal.Literal.isValid())
            return;
        QString text = literal.Literal.toString();
        const bool isText = field.Field->DataType() == TFieldType::ftString
            || field.Field->DataType() == TFieldType::ftMemo || field.Case != 0;
        // The star has a meaning just at the end of a text literal, for text comparisons with = or
        // <>. 'ab*' becomes the prefix ab, while with < or > the star stays an ordinary character.
        if (isText && literal.LiteralIsText && text.endsWith(QLatin1Char('*'))
            && (FOp == QLatin1String("=") || FOp == QLatin1String("<>"))) {
            text.chop(1);
            literal.Literal = text;
            FPartial = true;
            return;
        }
        if (isText)
            return;
        // The number stays a double instead of going through the field's Convert, so in ID > 2.5
        // the limit remains 2.5 for an integer field too. TRUE and FALSE become 1 and 0.
        if (!literal.LiteralIsText && field.Field->IsNumeric()) {
            literal.Literal = literal.Literal.toDouble();
            return;
        }
        // What is left, such as a date written as text, is converted by the field itself, once for
        // the whole filter and not again for each row.
        literal.Literal = field.Field->Convert(literal.LiteralIsText ? QVariant(text) : literal.Literal);
    }

    Operand FA;
    QString FOp;
    Operand FB;
    TFieldType FType = TFieldType::ftString;
    bool FPartial = false;
};

// The pattern is translated to a regular expression once, when the filter is parsed. Matching is
// case-sensitive; UPPER(field) with a pattern in capitals gets round that.
class Like : public Node {
public:
    Like(Operand a, const QString& pattern, bool negate)
        : FA(std::move(a))
        , FNegate(negate)
    {
        QString re;
        // Characters other than the two wildcards are escaped, so a dot in the pattern matches
        // just a dot: 'a.%_' becomes a\..*. as an expression.
        for (QChar c : pattern) {
            if (c == QLatin1Char('%'))
                re += QStringLiteral(".*");
            else if (c == QLatin1Char('_'))
                re += QLatin1Char('.');
            else
                re += QRegularExpression::escape(QString(c));
        }
        // Anchoring makes the pattern cover the whole text, so 'ab' does not match cab. The option
        // lets % and _ match line breaks as well, as memo texts may contain them.
        FRe = QRegularExpression(
            QRegularExpression::anchoredPattern(re), QRegularExpression::DotMatchesEverythingOption);
    }
    bool Matches(const QVariant* v) const override
    {
        const QVariant a = FA.Value(v);
        // Null is rejected before the negation is applied, so a null value satisfies neither LIKE
        // nor NOT LIKE.
        if (!a.isValid())
            return false;
        return FRe.match(a.toString()).hasMatch() != FNegate;
    }

private:
    Operand FA;
    QRegularExpression FRe;
    bool FNegate;
};

// Recursive descent with one method per level of precedence. The parser is needed only while the
// tree is built; the finished nodes keep nothing of it but the field pointers.
class Parser {
public:
    Parser(const QString& text, const TDataSet* ds)
        : FLex(text)
        , FDataSet(ds)
    {
    }

    std::unique_ptr<TFilterExpression> Parse()
    {
        auto e = ParseOr();
        // Whatever follows a complete expression is an error; without this check A = 1 B = 2 would
        // be accepted and its second half ignored. An empty filter text fails earlier, in
        // ParseOperand, with "value expected".
        if (FLex.Peek().Kind != TokKind::End)
            FLex.Fail(QStringLiteral("unexpected '%1'").arg(FLex.Peek().Text));
        return e;
    }

private:
    // OR binds loosest, because its operands are whole AND chains: A OR B AND C is read as A OR (B
    // AND C).
    std::unique_ptr<TFilterExpression> ParseOr()
    {
        auto left = ParseAnd();
        while (IsWord(FLex.Peek(), "or")) {
            FLex.Take();
            left = std::make_unique<AndOr>(false, std::move(left), ParseAnd());
        }
        return left;
    }
    std::unique_ptr<TFilterExpression> ParseAnd()
    {
        auto left = ParseNot();
        while (IsWord(FLex.Peek(), "and")) {
            FLex.Take();
            left = std::make_unique<AndOr>(true, std::move(left), ParseNot());
        }
        return left;
    }
    // NOT takes the nearest condition or group, so NOT A = 1 AND B = 2 is (NOT A = 1) AND B = 2.
    // Parentheses start again at the OR level.
    std::unique_ptr<TFilterExpression> ParseNot()
    {
        if (IsWord(FLex.Peek(), "not")) {
            FLex.Take();
            return std::make_unique<Not>(ParseNot());
        }
        if (FLex.Peek().Kind == TokKind::LParen) {
            FLex.Take();
            auto e = ParseOr();
            if (FLex.Take().Kind != TokKind::RParen)
                FLex.Fail(QStringLiteral("missing ')'"));
            return e;
        }
        return ParseCondition();
    }
    std::unique_ptr<TFilterExpression> ParseCondition()
    {
        Operand a = ParseOperand();
        // A copy, because Take replaces the lexer's current token, and the checks further down
        // still need this one.
        const Token t = FLex.Peek();
        if (IsWord(t, "is")) {
            FLex.Take();
            bool negate = false;
            if (IsWord(FLex.Peek(), "not")) {
                FLex.Take();
                negate = true;
            }
            if (!IsWord(FLex.Take(), "null"))
                FLex.Fail(QStringLiteral("NULL expected"));
            return std::make_unique<IsNull>(std::move(a), negate);
        }
        bool negate = false;
        if (IsWord(t, "not")) {
            FLex.Take();
            negate = true;
        }
        if (IsWord(FLex.Peek(), "like")) {
            FLex.Take();
            const Token p = FLex.Take();
            if (p.Kind != TokKind::Text)
                FLex.Fail(QStringLiteral("pattern expected after LIKE"));
            return std::make_unique<Like>(std::move(a), p.Text, negate);
        }
        if (IsWord(FLex.Peek(), "in")) {
            FLex.Take();
            if (FLex.Take().Kind != TokKind::LParen)
                FLex.Fail(QStringLiteral("'(' expected after IN"));
            std::unique_ptr<TFilterExpression> any;
            for (;;) {
                // Each listed value becomes its own equality with a copy of the left operand,
                // joined by OR: X IN (1, 2) is X = 1 OR X = 2. A trailing star therefore works
                // here too, and an empty list fails because ParseOperand finds no value.
                std::unique_ptr<TFilterExpression> eq
                    = std::make_unique<Compare>(a, QStringLiteral("="), ParseOperand());
                if (any)
                    any = std::make_unique<AndOr>(false, std::move(any), std::move(eq));
                else
                    any = std::move(eq);
                const Token sep = FLex.Take();
                if (sep.Kind == TokKind::RParen)
                    break;
                if (sep.Kind != TokKind::Comma)
                    FLex.Fail(QStringLiteral("',' or ')' expected"));
            }
            // Negating the whole OR chain means that a row with a null X passes X NOT IN (1, 2),
            // unlike NOT LIKE, which rejects null.
            if (negate)
                return std::make_unique<Not>(std::move(any));
            return any;
        }
        if (negate)
            FLex.Fail(QStringLiteral("LIKE or IN expected after NOT"));
        // No token has been taken since t was read when this point is reached, so t is still the
        // current token and the Take below removes the operator.
        if (t.Kind != TokKind::Op)
            FLex.Fail(t.Kind == TokKind::End ? QStringLiteral("comparison expected")
                                             : QStringLiteral("unexpected '%1'").arg(t.Text));
        FLex.Take();
        return std::make_unique<Compare>(std::move(a), t.Text, ParseOperand());
    }
    Operand ParseOperand()
    {
        const Token t = FLex.Take();
        Operand o;
        switch (t.Kind) {
        case TokKind::Text:
            o.Literal = t.Text;
            o.LiteralIsText = true;
            return o;
        case TokKind::Number: {
            bool ok = false;
            const double d = t.Text.toDouble(&ok);
            if (!ok)
                FLex.Fail(QStringLiteral("bad number '%1'").arg(t.Text));
            o.Literal = d;
            return o;
        }
        case TokKind::Name:
            // Returns the operand as constructed, without field or literal, which is how NULL is
            // represented.
            if (t.Text.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
                return o;
            if (t.Text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
                o.Literal = true;
                return o;
            }
            if (t.Text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
                o.Literal = false;
                return o;
            }
            // The parenthesis is required for the function, so a field named UPPER can still be
            // used by its bare name.
            if ((IsWord(t, "upper") || IsWord(t, "lower")) && FLex.Peek().Kind == TokKind::LParen) {
                FLex.Take();
                o = ParseOperand();
                if (!o.Field)
                    FLex.Fail(QStringLiteral("field expected in %1()").arg(t.Text));
                // Set after the inner operand is parsed, so in nested calls the outer one wins:
                // UPPER(LOWER(NAME)) gives capitals.
                o.Case = IsWord(t, "upper") ? 1 : -1;
                if (FLex.Take().Kind != TokKind::RParen)
                    FLex.Fail(QStringLiteral("missing ')'"));
                return o;
            }
            o.Field = FDataSet->FindField(t.Text);
            if (!o.Field)
                throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(t.Text));
            return o;
        default:
            FLex.Fail(t.Kind == TokKind::End ? QStringLiteral("value expected")
                                             : QStringLiteral("unexpected '%1'").arg(t.Text));
        }
    }

    Lexer FLex;
    const TDataSet* FDataSet;
};

} // namespace

std::unique_ptr<TFilterExpression> TFilterExpression::Parse(const QString& text, const TDataSet* dataSet)
{
    return Parser(text, dataSet).Parse();
}
