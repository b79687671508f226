#pragma once
// The helper unit: free functions every subsystem calls. This file holds the text, number, date,
// check-digit, digest and scrambler helpers; the data-access family joins it with the data layer.

#include "platform/sys/Currency.h"
#include "platform/sys/DateTime.h"

#include <QChar>
#include <QDialog>
#include <QString>
#include <memory>

// The one scrambler key of the program: operator passwords, the scrambled values of the terminal
// file and the SPED access password all use it, so a value written by one part reads back in another.
// It lies in 0x80..0x9F on purpose: printable ASCII (0x20..0x7E) scrambles into 0xA0..0xFF, so a
// scrambled printable value holds no control character, line break, blank (code up to 32), "=" or ";"
// and passes the INI layer and its trimming untouched, and never lands on the C1 codes 0x80..0x9F that
// the Windows code page lacks. The only printable character that becomes a Unicode space (U+00A0) is "?".
inline constexpr quint8 cChaveSistema = 0x9F;

// ---- Text ----

// Trimmed of blanks (codes up to 32), then left-padded with "0" to Tamanho; never cut.
QString ZerosEsquerda(const QString& Texto, int Tamanho);
// Lado 0: spaces on the left; Lado 1: on the right; anything else, or a text already as long: unchanged.
QString CompletaEspacos(const QString& Texto, int Lado, int Tamanho);
// The digits "0".."9" of the text, in order.
QString SomenteNumeros(const QString& Texto);
// Every character equal to the one-character Caractere becomes Novo; a longer Caractere matches nothing.
QString SubstituiCaractere(const QString& Texto, const QString& Caractere, const QString& Novo);
// The text without "&"; its first character, when not "&", stands twice at the start (the menu-item
// store drops it where it needs the plain caption).
QString RemoveEComercial(const QString& Texto);
// The Posicao-th field (1-based) of the text split at the one-character Separador; a Posicao of 0, below
// or past the last separator gives the last field. The main data module's RetornaCampo is this walk.
QString RetornaCampo(const QString& Texto, const QString& Separador, int Posicao);
// The Posicao-th part of a "/"-separated list (30/60/90) as an integer; EConvertError when it is not one.
int RetornaNumeroPosicao(int Posicao, const QString& Texto);
// The value rounded to Decimais decimals (regional separator, no grouping), left-padded with spaces
// to Tamanho; never cut.
QString FormataValorEsquerda(int Tamanho, int Decimais, double Valor);
// A tank volume "99.999,999": "0.000", zero-padded to 9, a "." before the last seven characters.
QString FormataEstoqueTanque(double Valor);
// True when the text converts to a 32-bit integer.
bool VerificaInteiro(const QString& Texto);

// ---- Numbers ----

// The value cut, never rounded, to Decimais decimals through its 15-digit regional text, so the
// regional settings decide how it is written and read back. More than four kept decimals round to
// four, ties to even. EConvertError for a negative Decimais, a value that is not a number or one
// beyond the Currency range; a magnitude below 0.00001 is 0.
Currency TruncaValor(int Decimais, double Valor);

// "P": (100 + Percentual) / 100; "N": (100 - Percentual) / 100; any other Tipo: 0.
double RetornaFatorPercentual(const QString& Tipo, double Percentual);

// ---- Dates ----

TDateTime DataAtual(); // today at 00:00
TDateTime HoraAtual(); // the time of day
// The same date and time with the day set to the first, or the last day of the month.
TDateTime PrimeiroDiaMes(TDateTime Data);
TDateTime UltimoDiaMes(TDateTime Data);
bool AnoBissexto(TDateTime Data);

// ---- Check digits ----

// The two check digits against the last two characters. "/", "-" and "." are skipped; any other
// non-digit before the last two characters raises EConvertError. The digit count is not tested.
bool ValidaCNPJ(const QString& CNPJ);
bool ValidaCPF(const QString& CPF);
// Exactly 13 characters, the first 12 digits, the last the EAN-13 check digit of those 12.
bool ValidaEAN13(const QString& Codigo);
// A postal code: eight digits, optionally written "99999-999" or "99.999-999", not all zeros.
bool ValidaCEP(const QString& CEP);

// ---- Digests, fixed-width filler and scrambler ----

// MD5 of the text's ASCII form (every code above 127 becomes "?"), 32 upper-case hex digits.
QString MD5Texto(const QString& Texto);
// MD5 of the file's bytes, 32 upper-case hex digits; EInOutError when it cannot be read.
QString MD5Arquivo(const QString& Arquivo);
// Exactly Tamanho characters: the text cut, or filled on the right with "?"; empty for Tamanho <= 0.
QString CompletaInterrogacao(const QString& Texto, int Tamanho);
// Each character's low byte XOR Chave; applying it twice gives back any text of codes up to 255.
QString EmbaralhaTexto(const QString& Texto, quint8 Chave);

// ---- Windows, files and the running program ----

// When the window holds at least one edit box and Key is "," or ".", Key becomes the regional
// decimal separator, so that both keys type it.
void AjustaSeparadorDecimal(QWidget* Form, QChar& Key);

// Creates the window as a top-level window of the program, shows it modally and frees it whatever
// the outcome; Form points at it while it is shown and is null afterwards.
template <class TForm> void AbreFormModal(TForm*& Form)
{
    std::unique_ptr<TForm> janela = std::make_unique<TForm>();
    Form = janela.get();
    struct Limpa {
        TForm*& f;
        ~Limpa() { f = nullptr; }
    } limpa { Form };
    janela->exec();
}

// The program's version as major.minor.release.build (the application version, missing numbers 0).
QString RetornaVersaoExe();
// The machine's first non-loopback IPv4 address; "127.0.0.1" when it has none.
QString RetornaIPLocal();
// Rewrites the text file without its lines that begin with "EAD"; each kept line ends with CR LF and
// a file that keeps any line ends with one more CR LF. Nothing when the file does not exist; when it
// cannot be read or rewritten, EInOutError and the file stays as it was.
void RemoveAssinaturaEAD(const QString& Arquivo);
