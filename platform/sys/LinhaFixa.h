#pragma once
// Lines of the fixed-width fiscal files (PAF-ECF registers, identified sales, Sintegra): every
// value is converted to Windows-1252 first and widths count bytes, so a line is always exactly as
// long as its layout. Lines end with CR LF.

#include "platform/sys/DateTime.h"
#include "platform/sys/Exceptions.h"

#include <QByteArray>
#include <QSaveFile>
#include <QString>
#include <memory>

// A value the layout cannot hold: the file stops, and nothing incomplete is left under its name.
class EArquivoFiscal : public Exception {
public:
    using Exception::Exception;
};

class TLinhaFixa {
public:
    // The line starts with the register's code.
    explicit TLinhaFixa(const QString& Registro);

    // Text left-aligned and blank-filled; a longer text is cut. Control characters (a CR or LF
    // typed into a database text) become blanks, and a character 1252 lacks becomes one "?".
    TLinhaFixa& X(const QString& Texto, int Largura);
    // Only the digits of the text, left-padded with "0". A number longer than its field raises
    // EArquivoFiscal naming register, field and value: neither cut nor written long.
    TLinhaFixa& N(const QString& Texto, int Largura, const char* Campo);
    TLinhaFixa& N(qint64 Numero, int Largura, const char* Campo);
    // Money in cents and quantities in thousandths, without sign, as N.
    TLinhaFixa& V(double Valor, int Largura, const char* Campo);
    TLinhaFixa& Q(double Valor, int Largura, const char* Campo);
    // "YYYYMMDD" and "HHMMSS".
    TLinhaFixa& Data(TDateTime Valor);
    TLinhaFixa& Hora(TDateTime Valor);
    // Bytes written as they stand (codes and fixed texts of the layout, ASCII).
    TLinhaFixa& Fixo(const char* Texto);
    TLinhaFixa& Brancos(int Quantos);
    TLinhaFixa& Zeros(int Quantos);

    const QByteArray& Bytes() const { return FBytes; }
    const QString& Registro() const { return FRegistro; }

private:
    // Digits already plain ASCII, as N.
    TLinhaFixa& AnexaDigitos(const QByteArray& Valor, int Largura, const char* Campo);

    QString FRegistro;
    QByteArray FBytes;
};

// The "?" filling of a row whose signature check failed: the text right-filled with "?" to
// Largura (a longer text stays as it is); an intact row keeps its text.
QString PreencheInterrogacao(const QString& Texto, int Largura, bool Falhou);

// The rate of a tax code as four digits with two decimals: 18 gives "1800", 12.5 "1250".
QString AliquotaQuatroDigitos(double Aliquota);

// A code of a table that the layout has no value for: the file stops.
[[noreturn]] void ErroCodigoSemValor(const QString& Tabela, qint64 ID, const QString& Campo, const QString& Valor);

// A fixed-width file written through a save file: the lines reach the final name only when
// Conclui succeeds, so a failure half-way leaves no file that looks complete.
class TArquivoFixo {
public:
    // EInOutError when the file cannot be created.
    explicit TArquivoFixo(const QString& NomeArquivo);
    ~TArquivoFixo();
    TArquivoFixo(const TArquivoFixo&) = delete;
    TArquivoFixo& operator=(const TArquivoFixo&) = delete;

    void Escreve(const TLinhaFixa& Linha);
    // Bytes written as they stand, with CR LF (lines built elsewhere, e.g. "|"-separated ones).
    void EscreveBytes(const QByteArray& Linha);
    // Moves the file to its name; EInOutError on failure.
    void Conclui();
    const QString& Nome() const { return FNome; }

private:
    // Lines reach the file in blocks of about this many bytes: one write per line costs a system
    // call each.
    static constexpr qsizetype kBuffer = 256 * 1024;
    void Descarrega();

    QString FNome;
    std::unique_ptr<QSaveFile> FArquivo;
    QByteArray FBuffer;
};
