/*
 * Loads a table of tax rates from semicolon-separated text and looks up its records. The text
 * arrives from a file, a device, a list of lines or an HTTP download and is kept in FArquivo;
 * CarregarItens then splits each line after the heading and fills FItens, which Procurar searches.
 * The validity dates, key, version and source are taken from the first data line. A faulty line is
 * reported through OnErroImportacao and the import goes on, while missing input and failed
 * downloads throw. A table must be loaded before Procurar is called.
 */
#include "catalog/FscIBPTax.h"

#include "platform/sys/CodePage.h"
#include "platform/sys/Format.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QLocale>
#include <QStringDecoder>
#include <cmath>

namespace {

// Columns 0 to 7 describe the record, and 8 to 12 repeat the validity, key, version and source of
// the table.
constexpr int cCamposLinha = 13;

// Rates come with either decimal separator; anything unreadable counts as no rate.
double LerAliquota(const QString& Texto)
{
    QString t = Texto.trimmed();
    // "4,20" becomes 4.2, but a thousands separator is not understood: "1.234,56" turns into
    // "1.234.56" and counts as 0.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    // The C locale also accepts texts such as "inf" and "nan", which the finite test turns into 0.
    return ok && std::isfinite(v) ? v : 0.0;
}

// A text not in the form dd/MM/yyyy yields a default TDateTime instead of an error.
TDateTime LerData(const QString& Texto)
{
    const QDate d = QDate::fromString(Texto.trimmed(), QStringLiteral("dd/MM/yyyy"));
    return d.isValid() ? TDateTime::FromQDate(d) : TDateTime();
}

// Lets a caller ask for a column that a short line does not have; the index must not be negative.
QString Campo(const QStringList& Campos, int Indice)
{
    return Indice < Campos.size() ? Campos.at(Indice) : QString();
}

} // namespace

// The list owns the record. The returned pointer survives later additions, because the vector
// moves its unique_ptr elements and not the records.
TFscIBPTaxRegistro* TFscIBPTaxRegistros::New()
{
    FItens.push_back(std::make_unique<TFscIBPTaxRegistro>());
    return FItens.back().get();
}

TFscIBPTax::TFscIBPTax(TComponent* AOwner)
    : TFscComponent(AOwner)
{
    TimeOut = 60000; // the table of every state is larger than the NCM list
}

// Splits one line at semicolons, honouring quotes: a;"b;""c""";d gives a, then b;"c", then d. An
// empty line gives no fields, but a line holding one semicolon gives two empty ones.
QStringList TFscIBPTax::SepararCampos(const QString& ALinha)
{
    QStringList campos;
    const qsizetype n = ALinha.size();
    if (n == 0)
        return campos;
    qsizetype i = 0;
    for (;;) {
        QString campo;
        if (i < n && ALinha.at(i) == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (ALinha.at(i) == QLatin1Char('"')) {
                    if (i + 1 < n && ALinha.at(i + 1) == QLatin1Char('"')) {
                        campo += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                campo += ALinha.at(i++);
            }
        }
        // Unquoted text, or what follows a closing quote, runs up to the separator.
        while (i < n && ALinha.at(i) != QLatin1Char(';'))
            campo += ALinha.at(i++);
        campos << campo;
        if (i >= n)
            break;
        ++i; // the separator
        // Blanks and control characters after a separator are dropped, so a quote that follows
        // them still opens a quoted field.
        while (i < n && ALinha.at(i).unicode() >= 1 && ALinha.at(i).unicode() <= ' ')
            ++i;
        if (i >= n) {
            // A separator at the end of the line stands before one more, empty field; without it,
            // a line with a blank last column would be one short of 13.
            campos << QString();
            break;
        }
    }
    return campos;
}

void TFscIBPTax::CarregarLinhas(const QByteArray& Conteudo)
{
    QString texto;
    // Only a byte order mark identifies a Unicode text here; content without one is read as ANSI.
    auto codificacao = QStringConverter::encodingForData(Conteudo);
    if (codificacao) {
        QStringDecoder decodificador(*codificacao); // the mark itself is dropped
        texto = decodificador(Conteudo);
    } else {
        texto = FromAnsi(Conteudo);
    }
    // The pairs must be replaced first, or each CRLF would become two breaks with an empty line
    // between them.
    texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    texto.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    FArquivo = texto.split(QLatin1Char('\n'));
    // A final line break ends the last line; it starts no new one.
    if (!FArquivo.isEmpty() && FArquivo.last().isEmpty())
        FArquivo.removeLast();
}

// A given name takes precedence and is read anew. Without one, lines already loaded are left as
// they are, and a download happens only if there are none. The result tells whether at least one
// record exists.
bool TFscIBPTax::AbrirTabela(const QString& AFileName)
{
    const QString nome = AFileName.trimmed();
    if (!nome.isEmpty()) {
        if (!QFileInfo(nome).isFile())
            throw EFscIBPTax(QStringLiteral("Arquivo informado \"%1\" não encontrando!").arg(nome));
        QFile f(nome);
        if (!f.open(QIODevice::ReadOnly))
            throw EFscIBPTax(QStringLiteral("Não foi possível ler o arquivo \"%1\": %2").arg(nome, f.errorString()));
        CarregarLinhas(f.readAll());
        CarregarItens();
    } else if (FArquivo.isEmpty()) {
        if (URLDownload.trimmed().isEmpty())
            throw EFscIBPTax(QStringLiteral("URL para download da tabela IBPT não foi informada!"));
        DownloadTabela();
    }
    return FItens.Count() > 0;
}

// Reads from the device's current position, so it must already be open for reading.
bool TFscIBPTax::AbrirTabela(QIODevice& AConteudoArquivo)
{
    CarregarLinhas(AConteudoArquivo.readAll());
    CarregarItens();
    return FItens.Count() > 0;
}

bool TFscIBPTax::AbrirTabela(const QStringList* AConteudoArquivo)
{
    if (!AConteudoArquivo)
        throw Exception(QStringLiteral("TStringList não pode ser vazio!"));
    // The lines are taken as given, with no decoding or splitting, so the first must be the
    // heading.
    FArquivo = *AConteudoArquivo;
    CarregarItens();
    return FItens.Count() > 0;
}

bool TFscIBPTax::DownloadTabela()
{
    const QString url = URLDownload.trimmed();
    if (url.isEmpty())
        throw EFscIBPTax(QStringLiteral("URL do arquivo .csv não foi informado em \"URLDownload!\""));
    const THttpResposta r = HttpGet(url, *this);
    // The status code is looked at only once the answer is known to be complete. Both checks come
    // before CarregarLinhas, so a failed download leaves the table loaded earlier untouched.
    if (!r.Completa)
        throw EFscIBPTax(r.Erro);
    if (r.HTTPResultCode != 200)
        throw EFscIBPTax(QStringLiteral("Erro HTTP %1 ao baixar %2").arg(r.HTTPResultCode).arg(url));
    CarregarLinhas(r.Corpo);
    CarregarItens();
    return true;
}

void TFscIBPTax::NotificarErroImportacao(const QString& ALinha, const QString& AErro)
{
    if (OnErroImportacao)
        OnErroImportacao(ALinha, AErro);
}

int TFscIBPTax::CarregarItens()
{
    if (FArquivo.isEmpty())
        throw EFscIBPTax(QStringLiteral("Arquivo de itens não foi baixado!"));

    // Results of an earlier import are cleared before the size check, so a text with just a
    // heading throws and leaves no records behind.
    FVigenciaInicio = TDateTime();
    FVigenciaFim = TDateTime();
    FChaveArquivo.clear();
    FVersaoArquivo.clear();
    FFonte.clear();
    FItens.Clear();

    if (FArquivo.size() < 2)
        throw EFscIBPTax(QStringLiteral("Índice de lista fora dos limites (1)"));
    const QStringList primeira = SepararCampos(FArquivo.at(1));
    // With another number of columns in this line, the fields cleared above stay blank.
    if (primeira.size() == cCamposLinha) {
        FVigenciaInicio = LerData(primeira.at(8));
        FVigenciaFim = LerData(primeira.at(9));
        FChaveArquivo = primeira.at(10);
        FVersaoArquivo = primeira.at(11);
        FFonte = primeira.at(12);
    }

    for (int i = 1; i < FArquivo.size(); ++i) {
        const QString& linha = FArquivo.at(i);
        const QStringList campos = SepararCampos(linha);
        // Tested before the column count, so an empty line is reported as a blank record and not
        // as a wrong number of columns.
        if (Campo(campos, 2).trimmed().isEmpty()) {
            NotificarErroImportacao(linha, QStringLiteral("Linha %1: Registro inválido, registro em branco!").arg(i));
        } else if (campos.size() == cCamposLinha) {
            TFscIBPTaxRegistro* item = FItens.New();
            try {
                item->FNCM = campos.at(0);
                item->FExcecao = campos.at(1);
                // An unreadable table number goes to the handler below; unreadable rates do not,
                // since LerAliquota turns them into 0.
                item->FTabela = TFscIBPTaxTabela(StrToInt(campos.at(2).trimmed()));
                item->FDescricao = campos.at(3);
                item->FFederalNacional = LerAliquota(campos.at(4));
                item->FFederalImportado = LerAliquota(campos.at(5));
                item->FEstadual = LerAliquota(campos.at(6));
                item->FMunicipal = LerAliquota(campos.at(7));
            } catch (const Exception& e) {
                NotificarErroImportacao(linha, QStringLiteral("Linha %1: ").arg(i + 1) + e.Message());
            }
        } else {
            NotificarErroImportacao(linha,
                QStringLiteral(
                    "Linha %1: Registro inválido, quantidade de colunas \"%2\" diferente do esperado \"%3\"!")
                    .arg(i)
                    .arg(campos.size())
                    .arg(cCamposLinha));
        }
    }
    return FItens.Count();
}

// Goes through the records in file order and returns the first match, or null. A partial search
// looks for the code inside the record's own, so "2203" finds "22030000", while the exception and
// the table must still match exactly. The record remains the property of FItens, so the pointer
// must not be kept across a new import.
TFscIBPTaxRegistro* TFscIBPTax::Procurar(
    const QString& ACodigo, const QString& AEX, TFscIBPTaxTabela ATabela, bool BuscaParcial) const
{
    if (FItens.Count() == 0)
        throw EFscIBPTax(QStringLiteral("Tabela de itens ainda não foi aberta!"));
    const QString codigo = ACodigo.trimmed();
    const QString ex = AEX.trimmed();
    for (int i = 0; i < FItens.Count(); ++i) {
        TFscIBPTaxRegistro* item = FItens.GetItem(i);
        const QString seu = item->FNCM.trimmed();
        const bool codigoConfere
            = BuscaParcial ? seu.contains(codigo, Qt::CaseInsensitive) : seu.compare(codigo, Qt::CaseInsensitive) == 0;
        if (codigoConfere && item->FExcecao.trimmed().compare(ex, Qt::CaseInsensitive) == 0 && item->FTabela == ATabela)
            return item;
    }
    return nullptr;
}
