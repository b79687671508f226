#pragma once
// The TEF manager's files read as data: the lines of a request or answer, and what an answer
// says. Pure functions over the file's bytes (code page 1252), so that a malformed answer can
// only be passed over, never crash the terminal.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

struct TLinhaTEF {
    int Codigo = 0; // the field code, as a number
    QString SubCodigo; // three characters
    QString Valor; // from the eleventh character to the end of the line
    QString Texto; // the whole line, without its line break
};

// The lines of a file, in order. A line shorter than 10 characters, or whose first three
// characters are no number, is passed over.
std::vector<TLinhaTEF> LinhasTEF(const QByteArray& Conteudo);

// An amount of an answer: with "," or "." a decimal number in the terminal's format settings
// (the other separator tolerated), otherwise cents. Anything else reads 0.
double ValorTEF(const QString& Valor);

// What an answer file says, read in line order as the terminal reads it (a line counts as
// approved while no 009 line other than "0" came before it). The answer as a whole is approved
// only by an explicit 009 "0": garbage, or an answer cut short before its result, approves nothing.
struct TRespostaTEF {
    QString Operacao; // 000
    bool TemIdentificacao = false;
    QString Identificacao; // 001
    // A 009 line with a value: "0" approves, anything else refuses. Without one the answer does
    // not say what became of the transaction.
    bool TemResultado = false;
    bool Aprovado = false;
    bool EhCheque = false;
    bool Cancelamento = false; // 000 is "CNC"
    bool Campo9FF = false; // a 009 line valued "FF"
    QString Mensagem; // 030
    QString NomeRede; // 010-000
    QString CodTrans; // 011
    QString NSU; // 012
    int Parcelas = 1; // 018
    double VrOriginal = 0;
    double VrSaque = 0;
    double VrDesconto = 0;
    int QuantLinhas = 0; // 028-000
    int LinhaCorte = 0; // 028-001
    bool PossuiCampo29 = false;
    bool PossuiCampo711 = false;
    bool PossuiCampo713 = false;
    bool PossuiCampo715 = false;
    // Receipt lines arrived with the approval (028 at least 1): a cancellation answer then
    // supersedes the answer it cancels.
    bool TemRecibo = false;
};

// pTipoTef 0 and 2 read 707/708/709, any other 003-000/200-000/210-081.
TRespostaTEF LeRespostaTEF(const QByteArray& Conteudo, int pTipoTef);

// The values of the lines of one field code, in order (receipt lines 029, 711, 713, 715).
QStringList ValoresCampoTEF(const QByteArray& Conteudo, int pCodigo);

// The amount of an answer's 003-000 line in cents; -1 when it has none or it is no amount.
qint64 CentavosTEF(const QByteArray& Conteudo);

// The first value of a field code, sub-code "000" or any when pSubCodigo is empty.
QString ValorCampoTEF(const QByteArray& Conteudo, int pCodigo, const QString& pSubCodigo = QString());

// The network number of an answer's 010 line: 1 "TECBAN", 2 "HCARD", 0 anything else.
int NumeroBandeiraTEF(const QByteArray& Conteudo);

// One line of a request: "CCC-SSS = value".
QString LinhaPedidoTEF(int pCodigo, int pSubCodigo, const QString& pValor);
