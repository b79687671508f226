#include "platform/sys/LinhaFixa.h"

#include "platform/sys/CodePage.h"
#include "platform/sys/Digits.h"
#include "platform/sys/Format.h"

#include <cmath>

namespace {

// Control characters (C0, DEL, C1) would break or shift a line: one blank each.
QString SemControles(const QString& Texto)
{
    QString t = Texto;
    for (QChar& c : t) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            c = QLatin1Char(' ');
    }
    return t;
}

QByteArray ParaAnsi(const QString& Texto)
{
    return ToAnsi(SemControles(Texto));
}

QString Digitos(double Valor, const char* Formato)
{
    TFormatSettings fs = FormatSettings;
    fs.DecimalSeparator = QLatin1Char('.');
    fs.ThousandSeparator = QChar();
    return SomenteDigitosASCII(FormatFloat(QLatin1String(Formato), std::fabs(Valor), fs));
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
                                 .arg(FRegistro, QLatin1String(Campo), Texto.trimmed())
                                 .arg(Largura));
    FBytes.append(Largura - d.size(), '0');
    FBytes += d.toLatin1();
    return *this;
}

TLinhaFixa& TLinhaFixa::N(qint64 Numero, int Largura, const char* Campo)
{
    return N(QString::number(Numero), Largura, Campo);
}

TLinhaFixa& TLinhaFixa::V(double Valor, int Largura, const char* Campo)
{
    return N(Digitos(Valor, "0.00"), Largura, Campo);
}

TLinhaFixa& TLinhaFixa::Q(double Valor, int Largura, const char* Campo)
{
    return N(Digitos(Valor, "0.000"), Largura, Campo);
}

TLinhaFixa& TLinhaFixa::Data(TDateTime Valor)
{
    FBytes += FormatDateTime(QStringLiteral("yyyymmdd"), Valor).toLatin1();
    return *this;
}

TLinhaFixa& TLinhaFixa::Hora(TDateTime Valor)
{
    FBytes += FormatDateTime(QStringLiteral("hhnnss"), Valor).toLatin1();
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
    const QString d = Digitos(Aliquota, "0.00");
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
    if (!FArquivo || FArquivo->write(Linha) != Linha.size() || FArquivo->write("\r\n", 2) != 2)
        throw EInOutError(QStringLiteral("Erro ao gravar o arquivo \"%1\"").arg(FNome));
}

void TArquivoFixo::Conclui()
{
    const bool ok = FArquivo && FArquivo->commit();
    const QString erro = FArquivo ? FArquivo->errorString() : QString();
    FArquivo.reset();
    if (!ok)
        throw EInOutError(QStringLiteral("Erro ao gravar o arquivo \"%1\": %2").arg(FNome, erro));
}
