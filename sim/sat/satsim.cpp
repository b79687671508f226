// The simulated SAT device: its state lives in the folder named by TIVENCO_SATSIM_DIR, every call
// answers one "|"-separated line as a real device does.

#include "satsim.h"

#include "satsim_util.h"
#include "satsim_venda.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <libxml/parser.h>
#include <mutex>
#include <thread>

namespace satsim {
namespace {

// Looks up the message for a five-digit code: two digits of command family and three of result.
std::string Texto(const std::string& code)
{
    static const Dict texts = {
        { "04000", "Ativado corretamente" },
        { "04003", "SAT já ativado" },
        { "05000", "Certificado transmitido com sucesso" },
        { "05001", "Código de ativação inválido" },
        { "06000", "Emitido com sucesso" },
        { "06001", "Código de ativação inválido" },
        { "06002", "SAT ainda não ativado" },
        { "06003", "SAT não vinculado ao AC" },
        { "06004", "Vinculação do AC não confere" },
        { "06006", "SAT bloqueado pelo contribuinte" },
        { "06010", "Erro de validação do conteúdo" },
        { "06098", "SAT em processamento. Tente novamente." },
        { "06099", "Erro desconhecido na emissão" },
        { "07000", "Cupom cancelado com sucesso" },
        { "07001", "Código de ativação inválido" },
        { "07002", "Cupom inválido" },
        { "07007", "Tempo limite de cancelamento excedido" },
        { "07098", "SAT em processamento. Tente novamente." },
        { "07099", "Erro desconhecido no cancelamento" },
        { "08000", "SAT em operação" },
        { "09000", "Emitido com sucesso" },
        { "09001", "Código de ativação inválido" },
        { "09002", "SAT ainda não ativado" },
        { "09003", "SAT não vinculado ao AC" },
        { "09004", "Vinculação do AC não confere" },
        { "09006", "SAT bloqueado pelo contribuinte" },
        { "09010", "Erro de validação do conteúdo" },
        { "09099", "Erro desconhecido" },
        { "10000", "Resposta com sucesso" },
        { "10001", "Código de ativação inválido" },
        { "11000", "Resposta com sucesso" },
        { "11001", "Código de ativação inválido" },
        { "11003", "Sessão não existe" },
        { "12000", "Rede configurada com sucesso" },
        { "12001", "Código de ativação inválido" },
        { "12002", "Dados de configuração da rede inválidos" },
        { "13000", "Assinatura do AC registrada" },
        { "13001", "Código de ativação inválido" },
        { "13004", "CNPJ da Software House + CNPJ do emitente assinado no campo signAC difere do informado" },
        { "14000", "Software atualizado com sucesso" },
        { "14001", "Código de ativação inválido" },
        { "15000", "Transferência completa" },
        { "15001", "Código de ativação inválido" },
        { "16000", "Equipamento SAT bloqueado com sucesso" },
        { "16001", "Código de ativação inválido" },
        { "17000", "Equipamento SAT desbloqueado com sucesso" },
        { "17001", "Código de ativação inválido" },
        { "18000", "Código de ativação alterado com sucesso" },
        { "18001", "Código de ativação inválido" },
        { "18002", "Código de ativação e confirmação não conferem" },
    };
    auto it = texts.find(code);
    if (it != texts.end())
        return it->second;
    // Covers families with no 002 entry of their own: "10002" gets this text, while "07002" is
    // found in the table with another meaning.
    if (code.size() == 5 && code.compare(2, 3, "002") == 0)
        return "SAT ainda não ativado";
    // Reached by codes the table lacks, such as one typed into the control file.
    return "Resposta forçada pelo simulador";
}

// One call being answered.
struct Chamada {
    std::string pasta;
    // The device's memory, loaded by Atender for each call and saved after the command if Muda was
    // used.
    Dict estado;
    // Settings that steer the simulation: clock, delay, forced and cut answers, issuer data. The
    // commands read them and do not write them back.
    Dict controle;
    // Taken once per call, before any delay, so all stamps of one answer agree.
    int64_t agora = 0;
    int sessao = 0;
    bool estadoMudou = false;
    bool semRegistro = false; // the answer is not kept for the session query

    std::string Arquivo(const char* nome) const { return pasta + "/" + nome; }
    std::string E(const std::string& k, const std::string& def = std::string()) const { return Get(estado, k, def); }
    // Changes memory only. Atender writes the file once after the command, so several changes in
    // one command are saved together.
    void Muda(const std::string& k, const std::string& v)
    {
        estado[k] = v;
        estadoMudou = true;
    }
    bool Ativado() const { return E("ativado") == "1"; }
    bool Bloqueado() const { return E("bloqueado") == "1"; }

    // Line of a command without the four-digit field.
    std::string Linha(const std::string& code, const std::string& msg, const std::string& extra = std::string()) const
    {
        // Two empty fields follow the message, then the extra data if there is any: session 123
        // gives "123|08000|SAT em operação||". The extra text is added as it is, because it may
        // bring its own separators.
        return std::to_string(sessao) + "|" + code + "|" + AnswerField(msg) + "||" + (extra.empty() ? "" : "|" + extra);
    }
    // Line of a sale or cancellation: the four-digit field follows the code.
    std::string LinhaCCCC(const std::string& code, const std::string& cccc, const std::string& msg,
        const std::string& extra = std::string()) const
    {
        return std::to_string(sessao) + "|" + code + "|" + cccc + "|" + AnswerField(msg) + "||"
            + (extra.empty() ? "" : "|" + extra);
    }

    void Log(const std::string& texto)
    {
        AppendFile(Arquivo("log"), Stamp(agora) + "|SAT|info|" + AnswerField(texto) + "\n");
    }

    // Gathers the issuer's data for a document. State, CNPJ and signature come from what AtivarSAT
    // and AssociarAssinatura saved, the rest from the control file or its defaults; the signature
    // fields are empty until an association has been made.
    Emissor Dados() const
    {
        Emissor e;
        e.cUF = E("cUF");
        e.CNPJ = E("CNPJ");
        e.nserieSAT = PadLeft(Digits(Get(controle, "nserieSAT", "900004019")), 9);
        e.tpAmb = Get(controle, "tpAmb", "2");
        e.cRegTrib = Get(controle, "emit.cRegTrib");
        e.xNome = Get(controle, "emit.xNome", "EMPRESA DE TESTE DO SIMULADOR LTDA");
        e.xFant = Get(controle, "emit.xFant", "LOJA TESTE");
        e.xLgr = Get(controle, "emit.xLgr", "RUA DAS FLORES");
        e.nro = Get(controle, "emit.nro", "100");
        e.xCpl = Get(controle, "emit.xCpl");
        e.xBairro = Get(controle, "emit.xBairro", "CENTRO");
        e.xMun = Get(controle, "emit.xMun", "SAO PAULO");
        e.CEP = Get(controle, "emit.CEP", "01001000");
        e.signCNPJs = E("signCNPJs");
        e.signAC = E("signAC");
        e.cNF = Get(controle, "cNF");
        return e;
    }
};

// Serialises the calls, since they share the state files and gResposta.
std::mutex gMutex;
// Each call overwrites this text, so a caller must copy an answer before it or another of its
// threads calls again.
std::string gResposta; // owned by the library until its next call

// Turns a null argument into empty text, so the commands can compare and measure it without a null
// check.
std::string Tira(const char* s)
{
    return s ? std::string(s) : std::string();
}

// The frame of every call: state folder, delay, forced answer, the command, the session record.
const char* Atender(const char* funcao, int sessao, const char* familia, bool comCCCC, bool guardar,
    const std::function<std::string(Chamada&)>& comando)
{
    // Held to the end of the call, delay included, so a second thread waits until the first answer
    // is complete.
    std::lock_guard<std::mutex> lock(gMutex);
    static const bool xmlPronto = [] {
        xmlInitParser(); // safe to repeat; never undone, the host may share the parser
        return true;
    }();
    (void)xmlPronto;

    Chamada c;
    c.sessao = sessao;
    // Read on each call, so the host can switch to another state folder between calls.
    const char* pasta = std::getenv(SATSIM_ENV_PASTA);
    if (!pasta || !*pasta || !MakeFolders(pasta)) {
        // Without a folder there is nowhere to keep state, session or log; the caller still gets a
        // well-formed line with the family's 099 code.
        const std::string code = std::string(familia) + "099";
        const std::string msg
            = "Erro desconhecido: pasta de estado do SAT simulado não definida (" SATSIM_ENV_PASTA ")";
        gResposta = comCCCC ? c.LinhaCCCC(code, "0000", msg) : c.Linha(code, msg);
        return gResposta.c_str();
    }
    c.pasta = pasta;
    // Both files are read anew each time, so edits made between calls take effect without
    // reloading the library.
    c.estado = ReadDict(c.Arquivo("estado"));
    c.controle = ReadDict(c.Arquivo("controle"));
    c.agora = ClockNow(c.controle);

    // A missing setting or one that is not a number gives 0, meaning no wait.
    const long atraso = std::atol(Get(c.controle, "atraso_ms", "0").c_str());
    if (atraso > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(atraso));

    std::string resposta;
    // With "forcar." plus the function name set, the command does not run and so changes no state;
    // the forced line is still logged and, where sessions are kept, recorded.
    const std::string forcado = Trim(Get(c.controle, std::string("forcar.") + funcao));
    if (!forcado.empty()) {
        // Padded to five characters to match the keys in Texto.
        const std::string code = PadLeft(forcado, 5);
        resposta = comCCCC ? c.LinhaCCCC(code, "0000", Texto(code)) : c.Linha(code, Texto(code));
    } else {
        resposta = comando(c);
    }
    // Saved after the command has returned, and skipped when it changed nothing.
    if (c.estadoMudou)
        WriteDict(c.Arquivo("estado"), c.estado);
    // One record per line: session, tab, whole answer. It is written before any cut below, so
    // ConsultarNumeroSessao can return in full an answer that reached the caller shortened.
    if (guardar && !c.semRegistro)
        AppendFile(c.Arquivo("sessoes"), std::to_string(sessao) + "\t" + resposta + "\n");
    // The log names the call and its code only: never the activation code or other secrets.
    const size_t p1 = resposta.find('|');
    // The code lies between the first and second separator; the rest of the answer may carry whole
    // documents and stays out of the log.
    const size_t p2 = resposta.find('|', p1 + 1);
    c.Log(std::string(funcao) + " sessao " + std::to_string(sessao) + " retorno "
        + resposta.substr(p1 + 1, p2 == std::string::npos ? std::string::npos : p2 - p1 - 1));
    gResposta = resposta;
    // The line lost on its way back: the device did the work and keeps it, the caller gets a stump.
    const std::string corte = Trim(Get(c.controle, std::string("truncar.") + funcao));
    // Keeps the given number of bytes: "12" leaves the first twelve. A negative number or text
    // that is no number leaves an empty answer, and a number beyond the length changes nothing.
    if (!corte.empty())
        gResposta = gResposta.substr(0, size_t(std::max(0L, std::atol(corte.c_str()))));
    return gResposta.c_str();
}

// The checks common to commands that carry the activation code; empty when they pass.
std::string ConfereAtivacao(Chamada& c, const char* codigo, const std::string& familia, bool comCCCC = false)
{
    std::string code;
    // Activation is tested before the code, so an inactive device answers 002 even to a wrong
    // code. The caller gets a complete answer line to return as it is.
    if (!c.Ativado())
        code = familia + "002";
    else if (Tira(codigo) != c.E("codigoAtivacao"))
        code = familia + "001";
    if (code.empty())
        return std::string();
    return comCCCC ? c.LinhaCCCC(code, "0000", Texto(code)) : c.Linha(code, Texto(code));
}

// The number of the next CF-e: six digits, 999999 followed by 1.
int ProximoCFe(const Chamada& c)
{
    // Sales and cancellations share this sequence. With nothing issued it gives 1, after 41 it
    // gives 42, and after 999999 the remainder is 0, so it gives 1 again.
    return std::atoi(c.E("ultimoCFe", "0").c_str()) % 999999 + 1;
}

// Whether one of the last 1,000 sales the device issued used this call's session.
bool SessaoDeVendaRecente(const Chamada& c)
{
    std::string texto;
    ReadFile(c.Arquivo("sessoes"), texto);
    std::vector<int> vendas;
    for (const std::string& line : SplitLines(WholeRecords(texto))) {
        const size_t tab = line.find('\t');
        // The separator is searched from the tab on, so the code compared is the one in the
        // recorded answer.
        const size_t p1 = line.find('|', tab);
        // Counts issued sales alone: a session whose sale was refused with 06010 may be used
        // again, and so may one used for a query.
        if (tab != std::string::npos && p1 != std::string::npos && line.compare(p1 + 1, 6, "06000|") == 0)
            vendas.push_back(std::atoi(line.substr(0, tab).c_str()));
    }
    // Records are in file order, so the last 1,000 entries are the newest. With 1,200 sales the
    // search starts at index 200.
    const size_t inicio = vendas.size() > 1000 ? vendas.size() - 1000 : 0;
    return std::find(vendas.begin() + long(inicio), vendas.end(), c.sessao) != vendas.end();
}

// Does the work of both the real sale and the end-to-end test. The test uses family 09, has no
// four-digit field, skips the repeated-session check, issues under number 0 and returns before any
// state changes.
std::string Venda(Chamada& c, const char* codigo, const char* dados, bool teste)
{
    const std::string familia = teste ? "09" : "06";
    const bool cccc = !teste;
    // Hides the difference between the two line formats; for a test the four-digit value is
    // dropped.
    auto linha = [&](const std::string& code, const std::string& msg, const std::string& cc) {
        return cccc ? c.LinhaCCCC(code, cc, msg) : c.Linha(code, msg);
    };
    // Activation, code and block are checked in this order, so a blocked device still answers a
    // wrong code with 001.
    if (!c.Ativado())
        return linha(familia + "002", Texto(familia + "002"), "0000");
    if (Tira(codigo) != c.E("codigoAtivacao"))
        return linha(familia + "001", Texto(familia + "001"), "0000");
    if (c.Bloqueado())
        return linha(familia + "006", Texto(familia + "006"), "0000");

    // Setting sessao_repetida to "aceitar" turns this check off.
    if (!teste && Get(c.controle, "sessao_repetida") != "aceitar" && SessaoDeVendaRecente(c)) {
        // Refused and not recorded: the session keeps answering for the sale that used it.
        c.semRegistro = true;
        return linha("06099", Texto("06099") + ": número de sessão já usado em uma venda recente", "0000");
    }
    // Only computed here. It is stored after success, so a refused sale uses up no number and the
    // next attempt gets the same one.
    const int numero = teste ? 0 : ProximoCFe(c);
    Emitida e = EmitirCFe(Tira(dados), c.Dados(), numero, c.agora);
    if (!e.ok) {
        char suf[4];
        // Builds the code from the result number: 10 becomes "010" and gives "06010" for a sale or
        // "09010" for a test.
        std::snprintf(suf, sizeof suf, "%03d", e.code);
        const std::string code = familia + suf;
        // Validation errors also carry the reason, so the caller can see which content was
        // refused.
        const std::string msg = e.code == 10 ? Texto(code) + ": " + e.reason : Texto(code);
        return linha(code, msg, e.code == 10 ? "1999" : "0000");
    }
    const std::string b64 = Base64Encode(e.xml);
    if (teste)
        return c.Linha(
            "09000", Texto("09000"), b64 + "|" + e.stamp + "|" + PadLeft(std::to_string(numero), 6) + "|CFe" + e.chave);

    // From here on the sale counts as issued. ultimaVenda marks it as the one that can be
    // cancelled, replacing any sale before it.
    c.Muda("ultimoCFe", std::to_string(numero));
    c.Muda("ultimaVenda", "CFe" + e.chave);
    c.Muda("dhUltimoCFe", e.stamp);
    // Set by the first sale and then left alone, while listaFinal moves on with each document.
    if (c.E("listaInicial").empty())
        c.Muda("listaInicial", e.chave);
    c.Muda("listaFinal", e.chave);
    // Kept because CancelarUltimaVenda builds the cancellation from the sale's XML.
    WriteFile(c.Arquivo("ultima_venda.xml"), e.xml);
    // The published layout: the CF-e's number is inside its key, never a field of its own.
    return c.LinhaCCCC("06000", "0000", Texto("06000"),
        b64 + "|" + e.stamp + "|CFe" + e.chave + "|" + e.vCFe + "|" + e.CNPJCPF + "|" + e.assinaturaQRCODE);
}

} // namespace
} // namespace satsim

using namespace satsim;

extern "C" {

const char* AtivarSAT(int numeroSessao, int subComando, const char* codigoDeAtivacao, const char* CNPJ, int cUF)
{
    return Atender("AtivarSAT", numeroSessao, "04", false, true, [&](Chamada& c) {
        // Comes before the argument checks, so a second activation cannot replace the CNPJ or the
        // code.
        if (c.Ativado())
            return c.Linha("04003", Texto("04003"), "");
        const std::string cnpj = Digits(Tira(CNPJ));
        const std::string codigo = Tira(codigoDeAtivacao);
        // CNPJ, code, state and subcommand are refused together with one message, written here
        // because Texto has no entry for 04099.
        if (cnpj.size() != 14 || codigo.empty() || cUF <= 0 || cUF > 99 || subComando < 1 || subComando > 3)
            return c.Linha(
                "04099", "Erro desconhecido na ativação: CNPJ, código de ativação, cUF ou subComando inválido", "");
        c.Muda("ativado", "1");
        // From now on ConfereAtivacao and the other code checks compare with this value.
        c.Muda("codigoAtivacao", codigo);
        c.Muda("CNPJ", cnpj);
        c.Muda("cUF", PadLeft(std::to_string(cUF), 2));
        c.Muda("dhAtivacao", Stamp(c.agora));
        // The certificate request a real device returns for the tax authority to sign.
        return c.Linha("04000", Texto("04000"), Base64Encode("CSR do SAT simulado " + c.E("CNPJ")));
    });
}

const char* ComunicarCertificadoICPBRASIL(int numeroSessao, const char* codigoDeAtivacao, const char* certificado)
{
    return Atender("ComunicarCertificadoICPBRASIL", numeroSessao, "05", false, true, [&](Chamada& c) {
        std::string erro = ConfereAtivacao(c, codigoDeAtivacao, "05");
        if (!erro.empty())
            return erro;
        // Keeps a mark that a certificate was given, not its text. Blank text clears the mark and
        // still answers 05000.
        c.Muda("certificado", Trim(Tira(certificado)).empty() ? "" : "1");
        return c.Linha("05000", Texto("05000"));
    });
}

const char* EnviarDadosVenda(int numeroSessao, const char* codigoDeAtivacao, const char* dadosVenda)
{
    // The session is recorded, which is what lets SessaoDeVendaRecente notice its reuse.
    return Atender("EnviarDadosVenda", numeroSessao, "06", true, true,
        [&](Chamada& c) { return Venda(c, codigoDeAtivacao, dadosVenda, false); });
}

const char* CancelarUltimaVenda(
    int numeroSessao, const char* codigoDeAtivacao, const char* chave, const char* dadosCancelamento)
{
    return Atender("CancelarUltimaVenda", numeroSessao, "07", true, true, [&](Chamada& c) {
        // Does not use ConfereAtivacao: in this family 002 means an invalid receipt, so an
        // inactive device and a wrong code both answer 07001.
        if (!c.Ativado() || Tira(codigoDeAtivacao) != c.E("codigoAtivacao"))
            return c.LinhaCCCC("07001", "0000", Texto("07001"));
        if (c.Bloqueado())
            return c.LinhaCCCC("07099", "0000", Texto("07099") + ": SAT bloqueado pelo contribuinte");
        std::string venda;
        // Both the mark and the stored XML are needed. A successful cancellation clears them, so a
        // second one in a row is refused here.
        if (c.E("ultimaVenda").empty() || !ReadFile(c.Arquivo("ultima_venda.xml"), venda))
            return c.LinhaCCCC("07002", "0000", Texto("07002") + ": nenhuma venda a cancelar");
        // A cancellation is a document with a number of its own: sale 41, cancellation 42, next
        // sale 43.
        const int numero = ProximoCFe(c);
        Emitida e = EmitirCancelamento(Tira(chave), Tira(dadosCancelamento), venda, c.Dados(), numero, c.agora);
        if (!e.ok) {
            // Result 7 is the expired time limit and 2 an invalid receipt; all other failures
            // share 07099.
            const std::string code = e.code == 7 ? "07007" : e.code == 2 ? "07002" : "07099";
            return c.LinhaCCCC(code, e.code == 7 ? "0000" : "1999", Texto(code) + ": " + e.reason);
        }
        c.Muda("ultimoCFe", std::to_string(numero));
        // Nothing can be cancelled now until the next sale; an earlier sale does not become the
        // last one again.
        c.Muda("ultimaVenda", "");
        c.Muda("listaFinal", e.chave);
        std::remove(c.Arquivo("ultima_venda.xml").c_str());
        return c.LinhaCCCC("07000", "0000", Texto("07000"),
            Base64Encode(e.xml) + "|" + e.stamp + "|CFe" + e.chave + "|" + e.vCFe + "|" + e.CNPJCPF + "|"
                + e.assinaturaQRCODE);
    });
}

const char* ConsultarSAT(int numeroSessao)
{
    // Asks for no activation code, so it also answers on a device not yet activated.
    return Atender(
        "ConsultarSAT", numeroSessao, "08", false, true, [&](Chamada& c) { return c.Linha("08000", Texto("08000")); });
}

const char* TesteFimAFim(int numeroSessao, const char* codigoDeAtivacao, const char* dadosVenda)
{
    // Runs the sale's path as a test: the document is built and returned, but the last number and
    // last sale stay as they were.
    return Atender("TesteFimAFim", numeroSessao, "09", false, true,
        [&](Chamada& c) { return Venda(c, codigoDeAtivacao, dadosVenda, true); });
}

const char* ConsultarStatusOperacional(int numeroSessao, const char* codigoDeAtivacao)
{
    return Atender("ConsultarStatusOperacional", numeroSessao, "10", false, true, [&](Chamada& c) {
        std::string erro = ConfereAtivacao(c, codigoDeAtivacao, "10");
        if (!erro.empty())
            return erro;
        Emissor em = c.Dados();
        // The current moment stands in if no activation time is stored, so the date cuts below
        // have text to work on.
        const std::string ativ = c.E("dhAtivacao", Stamp(c.agora));
        // The certificate's dates are days (YYYYMMDD); the other moments keep their time.
        const std::string certEmissao = ativ.substr(0, 8);
        // Valid for five years from activation: "20240315" becomes "20290315".
        const std::string certVence = std::to_string(std::atoi(ativ.substr(0, 4).c_str()) + 5) + ativ.substr(4, 4);
        const std::string tipoLan = c.E("rede.tipoLan", "DHCP");
        // The stored addresses are shown for "IPFIX" alone; other connection types show fixed
        // sample values.
        const bool fixo = tipoLan == "IPFIX";
        std::string ultimo = c.E("listaFinal");
        // Readers find these values by position, so the order is part of the answer. The key in
        // ultimo is repeated on purpose at two places, and the last field is "2" when blocked and
        // "0" otherwise.
        const std::string campos[] = {
            em.nserieSAT,
            tipoLan,
            fixo ? c.E("rede.lanIP") : "192.168.1.50",
            "00:1A:2B:3C:4D:5E",
            fixo ? c.E("rede.lanMask") : "255.255.255.0",
            fixo ? c.E("rede.lanGW") : "192.168.1.1",
            fixo ? c.E("rede.lanDNS1") : "192.168.1.1",
            fixo ? c.E("rede.lanDNS2") : "8.8.8.8",
            "CONECTADO",
            "ALTO",
            "4 GB",
            std::to_string(std::atoi(c.E("ultimoCFe", "0").c_str()) * 4) + " KB",
            Stamp(c.agora),
            "01.00.00",
            "00.07",
            ultimo,
            c.E("listaInicial"),
            ultimo,
            c.E("dhUltimoCFe", Stamp(c.agora)),
            c.E("dhUltimoCFe", ativ),
            certEmissao,
            certVence,
            c.Bloqueado() ? "2" : "0",
        };
        std::string extra;
        // No separator before the first field, because Linha puts one in front of the extra text.
        for (size_t i = 0; i < std::size(campos); ++i)
            extra += (i == 0 ? "" : "|") + AnswerField(campos[i]);
        return c.Linha("10000", Texto("10000"), extra);
    });
}

const char* ConsultarNumeroSessao(int numeroSessao, const char* codigoDeAtivacao, int cNumeroDeSessao)
{
    // Answers of this query are not recorded; otherwise asking about a session could hide the
    // answer being looked for.
    return Atender("ConsultarNumeroSessao", numeroSessao, "11", false, false, [&](Chamada& c) {
        std::string erro = ConfereAtivacao(c, codigoDeAtivacao, "11");
        if (!erro.empty())
            return erro;
        std::string texto, achada;
        ReadFile(c.Arquivo("sessoes"), texto);
        // The tab belongs to the prefix, so looking for session 12 does not match a record of
        // session 123.
        const std::string prefixo = std::to_string(cNumeroDeSessao) + "\t";
        // Runs to the end without stopping, so the newest record wins when a session was used more
        // than once.
        for (const std::string& line : SplitLines(WholeRecords(texto)))
            if (line.compare(0, prefixo.size(), prefixo) == 0)
                achada = line.substr(prefixo.size());
        // The kept line is returned unchanged: it starts with the session asked about, not with
        // this call's number.
        return achada.empty() ? c.Linha("11003", Texto("11003")) : achada;
    });
}

const char* ConfigurarInterfaceDeRede(int numeroSessao, const char* codigoDeAtivacao, const char* dadosConfiguracao)
{
    return Atender("ConfigurarInterfaceDeRede", numeroSessao, "12", false, true, [&](Chamada& c) {
        std::string erro = ConfereAtivacao(c, codigoDeAtivacao, "12");
        if (!erro.empty())
            return erro;
        std::string err;
        xmlDocPtr doc = ParseXml(Tira(dadosConfiguracao), err);
        xmlNodePtr root = doc ? xmlDocGetRootElement(doc) : nullptr;
        // Covers both unreadable XML, where there is no root, and a document of another kind. The
        // message gives the parser's error if there is one, otherwise the expected root.
        if (!root || std::string(reinterpret_cast<const char*>(root->name)) != "config") {
            if (doc)
                xmlFreeDoc(doc);
            return c.Linha("12002", Texto("12002") + (err.empty() ? ": elemento raiz deve ser <config>" : ": " + err));
        }
        const std::string tipoLan = Trim(ChildText(root, "tipoLan"));
        // All five addresses are rewritten on each accepted call, whatever the connection type;
        // the status answer uses them only for "IPFIX".
        for (const char* tag : { "lanIP", "lanMask", "lanGW", "lanDNS1", "lanDNS2" })
            c.Muda(std::string("rede.") + tag, Trim(ChildText(root, tag)));
        c.Muda("rede.tipoLan", tipoLan.empty() ? "DHCP" : tipoLan);
        // Freed on this path and on the refusal above. The values were copied into strings first,
        // so none of them points into the document.
        xmlFreeDoc(doc);
        return c.Linha("12000", Texto("12000"));
    });
}

const char* AssociarAssinatura(
    int numeroSessao, const char* codigoDeAtivacao, const char* CNPJvalue, const char* assinaturaCNPJs)
{
    return Atender("AssociarAssinatura", numeroSessao, "13", false, true, [&](Chamada& c) {
        std::string erro = ConfereAtivacao(c, codigoDeAtivacao, "13");
        if (!erro.empty())
            return erro;
        const std::string cnpjs = Trim(Tira(CNPJvalue));
        const std::string sign = Trim(Tira(assinaturaCNPJs));
        // The text is two CNPJs of 14 digits each, and the second must be the one given at
        // activation. The length is tested first because substr(14) would throw on shorter text.
        if (cnpjs.size() != 28 || !AllDigits(cnpjs) || cnpjs.substr(14) != c.E("CNPJ") || sign.empty())
            return c.Linha("13004", Texto("13004"));
        c.Muda("signCNPJs", cnpjs);
        // Dados hands both values to each document issued from now on.
        c.Muda("signAC", sign);
        return c.Linha("13000", Texto("13000"));
    });
}

const char* AtualizarSoftwareSAT(int numeroSessao, const char* codigoDeAtivacao)
{
    return Atender("AtualizarSoftwareSAT", numeroSessao, "14", false, true, [&](Chamada& c) {
        std::string erro = ConfereAtivacao(c, codigoDeAtivacao, "14");
        // Changes nothing on the device; after the checks it just reports success.
        return erro.empty() ? c.Linha("14000", Texto("14000")) : erro;
    });
}

const char* ExtrairLogs(int numeroSessao, const char* codigoDeAtivacao)
{
    return Atender("ExtrairLogs", numeroSessao, "15", false, true, [&](Chamada& c) {
        std::string erro = ConfereAtivacao(c, codigoDeAtivacao, "15");
        if (!erro.empty())
            return erro;
        std::string log;
        // Atender logs a call after its command has run, so the extracted log does not contain
        // this extraction. A log that cannot be read is not reported as an error.
        ReadFile(c.Arquivo("log"), log);
        return c.Linha("15000", Texto("15000"), Base64Encode(log));
    });
}

const char* BloquearSAT(int numeroSessao, const char* codigoDeAtivacao)
{
    return Atender("BloquearSAT", numeroSessao, "16", false, true, [&](Chamada& c) {
        std::string erro = ConfereAtivacao(c, codigoDeAtivacao, "16");
        if (!erro.empty())
            return erro;
        // Stops sales and tests with 006 and cancellations with 07099; queries and configuration
        // keep working.
        c.Muda("bloqueado", "1");
        return c.Linha("16000", Texto("16000"));
    });
}

const char* DesbloquearSAT(int numeroSessao, const char* codigoDeAtivacao)
{
    return Atender("DesbloquearSAT", numeroSessao, "17", false, true, [&](Chamada& c) {
        std::string erro = ConfereAtivacao(c, codigoDeAtivacao, "17");
        if (!erro.empty())
            return erro;
        // Succeeds on a device that was not blocked as well.
        c.Muda("bloqueado", "0");
        return c.Linha("17000", Texto("17000"));
    });
}

const char* TrocarCodigoDeAtivacao(int numeroSessao, const char* codigoDeAtivacaoOuEmergencia, int opcao,
    const char* novoCodigo, const char* confirmacaoNovoCodigo)
{
    return Atender("TrocarCodigoDeAtivacao", numeroSessao, "18", false, true, [&](Chamada& c) {
        const std::string atual = Tira(codigoDeAtivacaoOuEmergencia);
        const std::string emergencia = Get(c.controle, "codigoEmergencia");
        // Option 2 compares with the emergency code from the control file, which must not be
        // empty, so an empty argument cannot match a missing setting. Any other option compares
        // with the current code.
        const bool confere = opcao == 2 ? !emergencia.empty() && atual == emergencia : atual == c.E("codigoAtivacao");
        // An inactive device also answers 18001, because 18002 in this family means that the new
        // code and its confirmation differ.
        if (!c.Ativado() || !confere)
            return c.Linha("18001", Texto("18001"));
        const std::string novo = Tira(novoCodigo);
        if (novo.empty() || novo != Tira(confirmacaoNovoCodigo))
            return c.Linha("18002", Texto("18002"));
        // The old code stops working with the next call.
        c.Muda("codigoAtivacao", novo);
        return c.Linha("18000", Texto("18000"));
    });
}

} // extern "C"
