#include "platform/sys/LinhaFixa.h"

#include "platform/sys/CodePage.h"
#include "platform/sys/DecimalDigits.h"
#include "platform/sys/Digits.h"

#include <QDate>
#include <QTime>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {

// Control characters (C0, DEL, C1) would break or shift a line: one blank each.
bool ControleLinhaFixa(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

QString SemControles(const QString& Texto)
{
    if (std::none_of(Texto.cbegin(), Texto.cend(), ControleLinhaFixa))
        return Texto; // shared, not copied
    QString t = Texto;
    for (QChar& c : t)
        if (ControleLinhaFixa(c))
            c = QLatin1Char(' ');
    return t;
}

QByteArray ParaAnsi(const QString& Texto)
{
    return ToAnsi(SemControles(Texto));
}

// The digits FormatFloat gives a value with that many decimals ("0.00", "0.000"), built without
// its text: the same 15 correctly rounded significant digits, the same rounding half away from
// zero, at least one integer digit. Nothing for a value that is no number, as its text has none.
QByteArray CalculaDigitos(double Valor, int Decimais)
{
    if (!std::isfinite(Valor))
        return QByteArray();
    TDecimalDigits d = TDecimalDigits::FromDouble(std::fabs(Valor), 15);
    d.Negative = false;
    d.RoundDecimals(Decimais, TDecimalDigits::TTie::HalfAway);
    std::string inteiro = d.IntegerDigits();
    std::string fracao = d.FractionDigits();
    fracao.resize(size_t(Decimais), '0');
    QByteArray r;
    r.reserve(qsizetype(inteiro.size() + fracao.size() + 1));
    if (inteiro.empty())
        r += '0';
    r.append(inteiro.data(), qsizetype(inteiro.size()));
    r.append(fracao.data(), qsizetype(fracao.size()));
    return r;
}

// The same digits, kept for the values last asked for: a file's prices and quantities repeat
// line after line, and finding a value's significant digits is the dearest part of a line.
QByteArray DigitosLinhaFixa(double Valor, int Decimais)
{
    struct TGuardado {
        quint64 Bits = 0;
        int Decimais = -1;
        QByteArray Digitos;
    };
    thread_local std::array<TGuardado, 256> guardados;
    quint64 bits;
    std::memcpy(&bits, &Valor, sizeof bits);
    TGuardado& g = guardados[((bits ^ quint64(Decimais)) * 0x9E3779B97F4A7C15ULL) >> 56];
    if (g.Decimais != Decimais || g.Bits != bits) {
        g.Digitos = CalculaDigitos(Valor, Decimais);
        g.Bits = bits;
        g.Decimais = Decimais;
    }
    return g.Digitos;
}

// A number as FormatDateTime writes it into a date or time: its digits left-filled with "0" to
// the width, never cut.
void AnexaComZeros(QByteArray& Destino, int Numero, int Largura)
{
    char digitos[16];
    const char* fim = std::to_chars(std::begin(digitos), std::end(digitos), Numero).ptr;
    const qsizetype n = fim - digitos;
    if (n < Largura)
        Destino.append(Largura - n, '0');
    Destino.append(digitos, n);
}

} // namespace

TLinhaFixa::TLinhaFixa(const QString& Registro)
    : FRegistro(Registro)
{
    FBytes.reserve(512);
    FBytes += Registro.toLatin1();
}

TLinhaFixa& TLinhaFixa::X(const QString& Texto, int Largura)
{
    // Printable ASCII, most of a file's text, is its own 1252 byte: appended without a copy.
    const qsizetype n = std::min<qsizetype>(Texto.size(), std::max(Largura, 0));
    const QChar* c = Texto.constData();
    if (std::all_of(c, c + n, [](QChar ch) { return ch.unicode() >= 0x20 && ch.unicode() < 0x7F; })) {
        const qsizetype inicio = FBytes.size();
        FBytes.resize(inicio + std::max(Largura, 0));
        char* p = FBytes.data() + inicio;
        for (qsizetype i = 0; i < n; ++i)
            p[i] = char(c[i].unicode());
        std::fill(p + n, p + std::max(Largura, 0), ' ');
        return *this;
    }
    QByteArray b = ParaAnsi(Texto);
    if (b.size() > Largura)
        b.truncate(Largura);
    FBytes += b;
    FBytes.append(Largura - b.size(), ' ');
    return *this;
}

TLinhaFixa& TLinhaFixa::N(const QString& Texto, int Largura, const char* Campo)
{
    const QString d = SomenteDigitosASCII(Texto);
    if (d.size() > Largura)
        throw EArquivoFiscal(QStringLiteral("Registro %1, campo %2: o valor \"%3\" não cabe em %4 dígitos.")
                                 .arg(FRegistro, QString::fromUtf8(Campo), Texto.trimmed())
                                 .arg(Largura));
    FBytes.append(Largura - d.size(), '0');
    FBytes += d.toLatin1();
    return *this;
}

TLinhaFixa& TLinhaFixa::N(qint64 Numero, int Largura, const char* Campo)
{
    // The digits of the number, its sign dropped as N drops it from a text.
    const quint64 absoluto = Numero < 0 ? 0 - quint64(Numero) : quint64(Numero);
    const QByteArray d = QByteArray::number(absoluto);
    if (d.size() > Largura)
        return N(QString::number(Numero), Largura, Campo); // the message names the value as given
    return AnexaDigitos(d, Largura, Campo);
}

TLinhaFixa& TLinhaFixa::V(double Valor, int Largura, const char* Campo)
{
    return AnexaDigitos(DigitosLinhaFixa(Valor, 2), Largura, Campo);
}

TLinhaFixa& TLinhaFixa::Q(double Valor, int Largura, const char* Campo)
{
    return AnexaDigitos(DigitosLinhaFixa(Valor, 3), Largura, Campo);
}

TLinhaFixa& TLinhaFixa::AnexaDigitos(const QByteArray& Valor, int Largura, const char* Campo)
{
    if (Valor.size() > Largura)
        throw EArquivoFiscal(QStringLiteral("Registro %1, campo %2: o valor \"%3\" não cabe em %4 dígitos.")
                                 .arg(FRegistro, QString::fromUtf8(Campo), QString::fromLatin1(Valor))
                                 .arg(Largura));
    FBytes.append(Largura - Valor.size(), '0');
    FBytes += Valor;
    return *this;
}

// "yyyymmdd" and "hhnnss" as FormatDateTime writes them, without reading the masks on every line.
TLinhaFixa& TLinhaFixa::Data(TDateTime Valor)
{
    const QDate d = Valor.ToQDate();
    AnexaComZeros(FBytes, d.year(), 4);
    AnexaComZeros(FBytes, d.month(), 2);
    AnexaComZeros(FBytes, d.day(), 2);
    return *this;
}

TLinhaFixa& TLinhaFixa::Hora(TDateTime Valor)
{
    const QTime t = Valor.ToQTime();
    AnexaComZeros(FBytes, t.hour(), 2);
    AnexaComZeros(FBytes, t.minute(), 2);
    AnexaComZeros(FBytes, t.second(), 2);
    return *this;
}

TLinhaFixa& TLinhaFixa::Fixo(const char* Texto)
{
    FBytes += Texto;
    return *this;
}

TLinhaFixa& TLinhaFixa::Brancos(int Quantos)
{
    FBytes.append(Quantos, ' ');
    return *this;
}

TLinhaFixa& TLinhaFixa::Zeros(int Quantos)
{
    FBytes.append(Quantos, '0');
    return *this;
}

QString PreencheInterrogacao(const QString& Texto, int Largura, bool Falhou)
{
    if (!Falhou || Texto.size() >= Largura)
        return Texto;
    return Texto + QString(Largura - Texto.size(), QLatin1Char('?'));
}

QString AliquotaQuatroDigitos(double Aliquota)
{
    const QString d = QString::fromLatin1(DigitosLinhaFixa(Aliquota, 2));
    return d.size() >= 4 ? d : QString(4 - d.size(), QLatin1Char('0')) + d;
}

void ErroCodigoSemValor(const QString& Tabela, qint64 ID, const QString& Campo, const QString& Valor)
{
    throw EArquivoFiscal(QStringLiteral("Tabela %1, registro %2: %3 \"%4\" não tem valor no leiaute do arquivo.")
                             .arg(Tabela)
                             .arg(ID)
                             .arg(Campo, Valor));
}

TArquivoFixo::TArquivoFixo(const QString& NomeArquivo)
    : FNome(NomeArquivo)
    , FArquivo(std::make_unique<QSaveFile>(NomeArquivo))
{
    if (!FArquivo->open(QIODevice::WriteOnly))
        throw EInOutError(
            QStringLiteral("Não foi possível criar o arquivo \"%1\": %2").arg(NomeArquivo, FArquivo->errorString()));
    FBuffer.reserve(kBuffer + 1024);
}

TArquivoFixo::~TArquivoFixo()
{
    if (FArquivo)
        FArquivo->cancelWriting();
}

void TArquivoFixo::Escreve(const TLinhaFixa& Linha)
{
    EscreveBytes(Linha.Bytes());
}

void TArquivoFixo::EscreveBytes(const QByteArray& Linha)
{
    if (!FArquivo)
        throw EInOutError(QStringLiteral("Erro ao gravar o arquivo \"%1\"").arg(FNome));
    FBuffer += Linha;
    FBuffer += "\r\n";
    if (FBuffer.size() >= kBuffer)
        Descarrega();
}

void TArquivoFixo::Descarrega()
{
    if (FBuffer.isEmpty())
        return;
    if (!FArquivo || FArquivo->write(FBuffer) != FBuffer.size())
        throw EInOutError(QStringLiteral("Erro ao gravar o arquivo \"%1\"").arg(FNome));
    FBuffer.resize(0); // keeps its memory for the next block
}

void TArquivoFixo::Conclui()
{
    Descarrega();
    const bool ok = FArquivo && FArquivo->commit();
    const QString erro = FArquivo ? FArquivo->errorString() : QString();
    FArquivo.reset();
    if (!ok)
        throw EInOutError(QStringLiteral("Erro ao gravar o arquivo \"%1\": %2").arg(FNome, erro));
}
