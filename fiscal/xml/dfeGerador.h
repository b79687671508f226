#pragma once
// TGerador: the one writer of every fiscal XML document (NF-e/NFC-e, CF-e, its cancellation,
// the SAT network settings, web-service requests, Bloco X).
//
// Text representation, the same in the reader (dfeLeitor) and the document base (dfeDocumento):
// - ArquivoFormatoXML holds UTF-8, which every consumer of the documents takes (devices,
//   signers, web services, saved files). A QString value is converted to UTF-8 once, where it
//   is appended; a QByteArray value is taken as UTF-8. Sizes count characters, not bytes.
// - ArquivoFormatoTXT is the 8-bit TXT form, Windows-1252, converted where a value enters it.
//
// Values of wCampo (a QVariant): QString or QByteArray for texts; int/qint64 for integers;
// double or Currency for decimals, a Currency being formatted exactly; TDateTime for dates and
// times (or its day count as a double). Currency and TDateTime go in as QVariant::fromValue(v).
//
// Attribute values built from data go through AtributoXML, which escapes them:
//   Gerador.wGrupo(QStringLiteral("det") + AtributoXML(QStringLiteral("nItem"), QString::number(n)));

#include "fiscal/xml/dfeConversao.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <utility>
#include <vector>

// " name=\"value\"" with &, <, >, " and ' of the value escaped (no other filtering).
QString AtributoXML(const QString& Nome, const QString& Valor);

// The standard declaration written as the first group of a document (Identar false, empty ID).
inline QString DeclaracaoXML()
{
    return QStringLiteral("?xml version=\"1.0\" encoding=\"UTF-8\"?");
}

class TGeradorOpcoes {
public:
    QChar DecimalChar = QLatin1Char('.');
    bool SomenteValidar = false;
    bool IdentarXML = false;
    bool RetirarEspacos = true;
    bool RetirarAcentos = true;
    int FNivelIdentacao = 0; // current level, kept by the writer
    int TamanhoIdentacao = 3;
    bool SuprimirDecimais = false;
    bool TagVaziaNoFormatoResumido = true;
    QString FormatoAlerta = QStringLiteral("TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.");
};

class TGerador {
public:
    TGerador() = default;
    TGerador(const TGerador&) = delete;
    TGerador& operator=(const TGerador&) = delete;

    QByteArray ArquivoFormatoXML; // UTF-8
    QByteArray ArquivoFormatoTXT; // Windows-1252
    QStringList LayoutArquivoTXT; // empty: no TXT form
    QStringList ListaDeAlertas;
    QString FTagNivel;
    QString IDNivel;
    TGeradorOpcoes Opcoes;
    QString Prefixo;
    QString FIgnorarTagNivel; // "|entry|entry|": tags kept out of the group path
    QString FIgnorarTagIdentacao; // same form: tags that take one indentation level back

    void wAlerta(const QString& ID, const QString& TAG, const QString& Descricao, const QString& Alerta);
    // Opens TAG (which may carry attributes) or, when it begins with "/", closes it.
    void wGrupo(const QString& TAG, const QString& ID = QString(), bool Identar = true);
    // One leaf element; ocorrencias 1 means mandatory (written even when empty).
    void wCampo(TdfeTipoCampo Tipo, const QString& ID, const QString& TAG, int min, int max, int ocorrencias,
        const QVariant& valor, const QString& Descricao = QString(), bool ParseTextoXML = true,
        const QString& Atributo = QString());
    void wCampoCNPJCPF(const QString& ID1, const QString& ID2, const QString& CNPJCPF, bool obrigatorio = true,
        bool PreencheZeros = true);
    void wCampoCNPJ(const QString& ID, const QString& CNPJ, int cPais, bool obrigatorio);
    void wCampoCPF(const QString& ID, const QString& CPF, int cPais, bool obrigatorio);
    // Appends raw text (taken as UTF-8 when given as bytes).
    void wTexto(const QString& Texto);
    void wTexto(const QByteArray& Texto);
    void wTexto(const char* Texto) { wTexto(QString::fromUtf8(Texto)); }
    void wCampoNFSe(TdfeTipoCampo Tipo, const QString& ID, const QString& TAG, int min, int max, int ocorrencias,
        const QVariant& valor, const QString& Descricao = QString(), bool ParseTextoXML = true,
        const QString& Atributo = QString());
    void wGrupoNFSe(const QString& TAG, const QString& ID = QString(), bool Identar = true);
    // Writes the XML (UTF-8) or TXT (Windows-1252) buffer as it stands plus CR LF; file errors
    // raise EInOutError.
    bool SalvarArquivo(const QString& CaminhoArquivo, TdfeFormatoGravacao FormatoGravacao = fgXML);

    // TXT form hooks; they do nothing while LayoutArquivoTXT is empty.
    void gtNivel(const QString& ID);
    void gtCampo(const QString& Tag, const QByteArray& ConteudoProcessado); // UTF-8
    void gtAjustarRegistros(const QString& ID);

private:
    // FIgnorarTagNivel or FIgnorarTagIdentacao cut into entries once, not at every group.
    struct TListaDeTags {
        QString Fonte;
        std::vector<std::pair<qsizetype, qsizetype>> Entradas; // start and length in Fonte
        bool Contem(const QString& Tag, const QString& Lista);
    };
    TListaDeTags FListaNivel;
    TListaDeTags FListaIdentacao;

    void Identacao();
};
