/*
 * Prepares a demo installation from what its database already holds: it activates the SAT device
 * and links the software house's signature, stamps the running version into the technical-data
 * rows, signs the filled tables and presets the card settings. The database functions take an open
 * connection and keep nothing between calls. Reads go through one small query helper that turns a
 * missing row or a null into an empty string. Where rows are changed, the change and its new
 * signature are committed together.
 */
#include "app/uDemonstracao.h"

#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "fiscal/sat/FscSAT.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/ScopedTransaction.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

namespace {

// Runs the query and answers the first column of its first row, trimmed. No row and a null value
// both come back as an empty string, so a caller that needs the value has to test for emptiness
// itself.
QString Primeiro(TSQLConnection& Conexao, const QString& sql)
{
    TSQLQuery q;
    q.SetSQLConnection(&Conexao);
    q.SQL().SetText(sql);
    q.Open();
    return q.Eof() || q.Fields(0)->IsNull() ? QString() : q.Fields(0)->AsString().trimmed();
}

// The simulated device signs with the emitter registered for it: the company the demo works as,
// written among the simulator's settings (its "controle" file), other settings kept.
void GravaEmitenteSATSimulado(TSQLConnection& Conexao, const QString& NomeDLL, int Empresa)
{
    // Only the file name is compared, whatever folder precedes it, so the settings are written for
    // the simulator's library and left alone for any other device.
    if (QFileInfo(NomeDLL.trimmed()).fileName() != QLatin1String("libsatsim.so"))
        return;
    // Without this variable there is no folder to write to; the function returns quietly and
    // activation goes on with the simulator's settings as they are.
    const QString pasta = qEnvironmentVariable("TIVENCO_SATSIM_DIR");
    if (pasta.isEmpty())
        return;
    const QString doEmpresa = QStringLiteral(" from empresa where id = ") + QString::number(Empresa);
    auto campo = [&](const char* coluna) {
        // One setting per line: a line break in the record must not start another one.
        return Primeiro(Conexao, QStringLiteral("select ") + QLatin1String(coluna) + doEmpresa).simplified();
    };
    // All values are read before the file is touched, so a failing query leaves the old settings
    // in place. The postal code is reduced to its digits: 01001-000 is written as 01001000.
    const QList<std::pair<QByteArray, QString>> emitente = {
        { "emit.xNome", campo("razao_social") },
        { "emit.xFant", campo("fantasia") },
        { "emit.xLgr", campo("endereco") },
        { "emit.nro", campo("numero") },
        { "emit.xCpl", campo("complemento") },
        { "emit.xBairro", campo("bairro") },
        { "emit.xMun", campo("cidade") },
        { "emit.CEP", SomenteNumeros(campo("cep")) },
    };
    if (!QDir().mkpath(pasta))
        throw EInOutError(QStringLiteral("Não foi possível criar a pasta \"%1\"").arg(pasta));
    const QString nome = QDir(pasta).filePath(QStringLiteral("controle"));
    QByteArray conteudo;
    QFile atual(nome);
    if (atual.open(QIODevice::ReadOnly)) {
        for (const QByteArray& linha : atual.readAll().split('\n')) {
            // The key is the trimmed text before the first equals sign, so "emit.nro = 10" is
            // recognised as emit.nro in spite of the spaces.
            const QByteArray chave = linha.left(linha.indexOf('=')).trimmed();
            const bool substituida
                = std::any_of(emitente.cbegin(), emitente.cend(), [&chave](const auto& e) { return e.first == chave; });
            // Lines with one of the emitter's keys are dropped here and written anew below, so
            // each key appears once however often this runs. Blank lines go too; other settings
            // keep their order.
            if (!linha.trimmed().isEmpty() && !substituida)
                conteudo += linha + '\n';
        }
        atual.close();
    }
    for (const auto& [chave, valor] : emitente)
        conteudo += chave + '=' + valor.toUtf8() + '\n';
    // QSaveFile writes beside the target and replaces it only on commit, so a failure on the way
    // leaves the previous file whole.
    QSaveFile destino(nome);
    if (!destino.open(QIODevice::WriteOnly) || destino.write(conteudo) != conteudo.size() || !destino.commit())
        throw EInOutError(
            QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2").arg(nome, destino.errorString()));
}

// The signed tables the demo script fills. Only these: an order's signature covers its signed
// columns, not "select *", so a table the script leaves empty is no table to sign here.
const char* const kTabelasAssinadas[] = { "PRODUTOS", "DADOS_TECNICOS" };

} // namespace

// Reads everything the device needs, writes the simulator's settings, then initialises the
// library, activates and links the signature, in that order. Either refusal throws with the
// device's own answer, so a returned text means both steps were accepted.
QString AtivaSATDemonstracao(TSQLConnection& Conexao)
{
    // min() over an empty table still gives one row with a null, which Primeiro turns into the
    // empty string tested below.
    const QString empresa = Primeiro(Conexao, QStringLiteral("select min(id_empresa) from config"));
    if (empresa.isEmpty())
        throw Exception(QStringLiteral("Nenhuma configuração de empresa para ativar o SAT"));
    const QString onde = QStringLiteral(" where id_empresa = ") + QString::number(empresa.toInt());
    const QString nomeDLL = Primeiro(Conexao, QStringLiteral("select nome_dll_sat from config") + onde);
    const QString codigo = Primeiro(Conexao, QStringLiteral("select cod_atv_sat from config") + onde);
    const QString doEmpresa = QStringLiteral(" from empresa where id = ") + QString::number(empresa.toInt());
    const QString cnpj = SomenteNumeros(Primeiro(Conexao, QStringLiteral("select cnpj_cpf") + doEmpresa));
    // The first two digits of the municipality code are the state's: 3550308 gives 35.
    const int cUF
        = SomenteNumeros(Primeiro(Conexao, QStringLiteral("select cod_municipio") + doEmpresa)).left(2).toInt();
    const QString cnpjSH = SomenteNumeros(Primeiro(Conexao, QStringLiteral("select first 1 cnpj from dados_tecnicos")));
    const QString assinatura = Primeiro(Conexao, QStringLiteral("select first 1 swh_assinatura from dados_tecnicos"));

    PreparaSATSimulado(nomeDLL);
    GravaEmitenteSATSimulado(Conexao, nomeDLL, empresa.toInt());
    TFscSAT sat;
    sat.SetModelo(satDinamico_cdecl);
    sat.SetNomeDLL(nomeDLL);
    sat.Config()->SetEhUTF8(true);
    // The callback holds a reference to codigo, which is declared before sat and so outlives it.
    sat.OnGetcodigoDeAtivacao = [&codigo](QByteArray& c) { c = codigo.toUtf8(); };
    sat.Inicializar();

    sat.AtivarSAT(1, cnpj.toLatin1(), cUF);
    const int ativacao = sat.Resposta().codigoDeRetorno();
    // 4003 is the answer of a device that was already active. It counts as success so that the
    // signature below is linked again on a repeated run.
    if (ativacao != 4000 && ativacao != 4003)
        throw Exception(QStringLiteral("Ativação do SAT recusada: ") + sat.RespostaComando());
    // The software house's CNPJ comes first and the company's second, as one run of digits: two
    // CNPJs of 14 digits make 28.
    sat.AssociarAssinatura((cnpjSH + cnpj).toLatin1(), assinatura.toLatin1());
    if (sat.Resposta().codigoDeRetorno() != 13000)
        throw Exception(QStringLiteral("Vinculação do AC recusada: ") + sat.RespostaComando());
    return ativacao == 4003 ? QStringLiteral("SAT já ativado; assinatura do AC vinculada")
                            : QStringLiteral("SAT ativado e assinatura do AC vinculada");
}

void GravaVersaoDemonstracao(TSQLConnection& Conexao)
{
    const QString versao = RetornaVersaoExe();
    // Written only when it differs: a start of the same build changes nothing.
    QList<int> ids;
    {
        // The ids are collected and this query goes out of scope before the transaction starts.
        // "is distinct from" also finds rows whose version is null, which a plain <> would pass
        // over.
        TSQLQuery q;
        q.SetSQLConnection(&Conexao);
        q.SQL().SetText(QStringLiteral("select ID from DADOS_TECNICOS where VERSAO is distinct from :pVersao"));
        q.ParamByName(QStringLiteral("pVersao"))->SetAsString(versao);
        for (q.Open(); !q.Eof(); q.Next())
            ids << q.Fields(0)->AsInteger();
    }
    if (ids.isEmpty())
        return;
    TScopedTransaction transacao(Conexao);
    TSQLQuery q;
    q.SetSQLConnection(&Conexao);
    q.SQL().SetText(QStringLiteral("update DADOS_TECNICOS set VERSAO = :pVersao where ID = :pID"));
    for (int id : ids) {
        q.ParamByName(QStringLiteral("pVersao"))->SetAsString(versao);
        q.ParamByName(QStringLiteral("pID"))->SetAsInteger(id);
        q.ExecSQL();
        // Signed after the update, because the signature has to cover the new version. Both happen
        // inside the transaction, and the commit is reached only when every row has been through
        // both.
        ReassinaLinhas(Conexao, QStringLiteral("DADOS_TECNICOS"), QStringLiteral("*"), QStringLiteral("ID"), id);
    }
    transacao.Commit();
}

int AssinaRegistrosDemonstracao(TSQLConnection& Conexao)
{
    // One transaction spans all the tables, so the commit is reached only after the last of them
    // is signed. The answer is the sum: 10 products and 1 technical record give 11.
    TScopedTransaction transacao(Conexao);
    int assinadas = 0;
    for (const char* tabela : kTabelasAssinadas)
        assinadas += ReassinaLinhas(Conexao, QLatin1String(tabela));
    transacao.Commit();
    return assinadas;
}

void AjustaTEFDemonstracao(TFuncoesPAF& paf)
{
    if (!QFileInfo::exists(ProgramFile(QStringLiteral("tef/Tef_dial.exe"))))
        return;
    // Only the object in memory changes; the caller must write the settings file afterwards for
    // the values to last, as the main window does when it creates the default file.
    paf.gTEF = true;
    paf.gCartoes = 2;
    paf.sTipoTef = 0;
    paf.gPathTEF = QStringLiteral("tef/");
}
