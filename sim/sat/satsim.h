#pragma once
// The fifteen functions of the SAT application interface, as the simulated device library
// exports them. Every text is a NUL-terminated UTF-8 byte string; the answer belongs to the
// library and stays valid until its next call.

#ifdef __cplusplus
extern "C" {
#endif

#define SATSIM_EXPORT __attribute__((visibility("default")))

SATSIM_EXPORT const char* AssociarAssinatura(
    int numeroSessao, const char* codigoDeAtivacao, const char* CNPJvalue, const char* assinaturaCNPJs);
SATSIM_EXPORT const char* AtivarSAT(
    int numeroSessao, int subComando, const char* codigoDeAtivacao, const char* CNPJ, int cUF);
SATSIM_EXPORT const char* AtualizarSoftwareSAT(int numeroSessao, const char* codigoDeAtivacao);
SATSIM_EXPORT const char* BloquearSAT(int numeroSessao, const char* codigoDeAtivacao);
SATSIM_EXPORT const char* CancelarUltimaVenda(
    int numeroSessao, const char* codigoDeAtivacao, const char* chave, const char* dadosCancelamento);
SATSIM_EXPORT const char* ComunicarCertificadoICPBRASIL(
    int numeroSessao, const char* codigoDeAtivacao, const char* certificado);
SATSIM_EXPORT const char* ConfigurarInterfaceDeRede(
    int numeroSessao, const char* codigoDeAtivacao, const char* dadosConfiguracao);
SATSIM_EXPORT const char* ConsultarNumeroSessao(int numeroSessao, const char* codigoDeAtivacao, int cNumeroDeSessao);
SATSIM_EXPORT const char* ConsultarSAT(int numeroSessao);
SATSIM_EXPORT const char* ConsultarStatusOperacional(int numeroSessao, const char* codigoDeAtivacao);
SATSIM_EXPORT const char* DesbloquearSAT(int numeroSessao, const char* codigoDeAtivacao);
SATSIM_EXPORT const char* EnviarDadosVenda(int numeroSessao, const char* codigoDeAtivacao, const char* dadosVenda);
SATSIM_EXPORT const char* ExtrairLogs(int numeroSessao, const char* codigoDeAtivacao);
SATSIM_EXPORT const char* TesteFimAFim(int numeroSessao, const char* codigoDeAtivacao, const char* dadosVenda);
SATSIM_EXPORT const char* TrocarCodigoDeAtivacao(int numeroSessao, const char* codigoDeAtivacaoOuEmergencia, int opcao,
    const char* novoCodigo, const char* confirmacaoNovoCodigo);

#ifdef __cplusplus
}
#endif

// The device's state folder is named by this environment variable; a fresh folder is a
// new, not yet activated device. Files in it:
//   estado      the device's own state (key=value lines)
//   sessoes     one line per answered session: number, TAB, the answer line
//   ultima_venda.xml   the signed CF-e of the last sale, while it can be cancelled
//   log         the device's log lines
//   controle    written by tests, read at every call (key=value lines):
//     atraso_ms=N                 wait N milliseconds before answering
//     forcar.<Funcao>=EEEEE       answer that function with this code (e.g. forcar.EnviarDadosVenda=06098)
//     relogio=AAAAMMDDhhmmss      the device's clock stands at this moment
//     nserieSAT=NNNNNNNNN         serial number
//     tpAmb=1|2                   environment written in the documents (default 2)
//     cNF=NNNNNN                  fixed random part of the keys (default: drawn for each document)
//     codigoEmergencia=TEXT       the emergency code accepted by TrocarCodigoDeAtivacao with opcao 2
//     emit.xNome, emit.xFant, emit.xLgr, emit.nro, emit.xCpl, emit.xBairro, emit.xMun, emit.CEP,
//     emit.cRegTrib               the issuer's registration as the tax authority knows it
//     sessao_repetida=aceitar     issue a sale under a session one of the last 1,000 sales used
//                                 (refused with 06099 by default; see README.md)
//     truncar.<Funcao>=N          do the call and record it, but return only the answer's first N
//                                 bytes (an answer lost on the way back)
#define SATSIM_ENV_PASTA "TIVENCO_SATSIM_DIR"
