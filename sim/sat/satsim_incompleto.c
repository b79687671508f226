/* A SAT library that lacks ExtrairLogs: loading it must stop at that function. */
#define EXPORT __attribute__((visibility("default")))
/* Gives each exported function the same fixed answer, whatever it is asked: the arguments are
   discarded and Resposta returns one string literal. The literal lives as long as the library is
   loaded, so the pointer stays good across calls and no caller may free or write to it. Its first
   field is always 0, so the session number passed in is not echoed. The prototypes are written out
   here without including satsim.h, so the compiler does not compare them: a change to a signature
   there must be repeated here by hand. */
static const char* Resposta(void) { return "0|99999|biblioteca incompleta||"; }
/* The casts to void mark the parameters as unused on purpose, which keeps unused-parameter
   warnings quiet. */
EXPORT const char* AssociarAssinatura(int s, const char* a, const char* b, const char* c) { (void)s; (void)a; (void)b; (void)c; return Resposta(); }
EXPORT const char* AtivarSAT(int s, int sub, const char* a, const char* b, int uf) { (void)s; (void)sub; (void)a; (void)b; (void)uf; return Resposta(); }
EXPORT const char* AtualizarSoftwareSAT(int s, const char* a) { (void)s; (void)a; return Resposta(); }
EXPORT const char* BloquearSAT(int s, const char* a) { (void)s; (void)a; return Resposta(); }
EXPORT const char* CancelarUltimaVenda(int s, const char* a, const char* b, const char* c) { (void)s; (void)a; (void)b; (void)c; return Resposta(); }
EXPORT const char* ComunicarCertificadoICPBRASIL(int s, const char* a, const char* b) { (void)s; (void)a; (void)b; return Resposta(); }
EXPORT const char* ConfigurarInterfaceDeRede(int s, const char* a, const char* b) { (void)s; (void)a; (void)b; return Resposta(); }
EXPORT const char* ConsultarNumeroSessao(int s, const char* a, int n) { (void)s; (void)a; (void)n; return Resposta(); }
EXPORT const char* ConsultarSAT(int s) { (void)s; return Resposta(); }
EXPORT const char* ConsultarStatusOperacional(int s, const char* a) { (void)s; (void)a; return Resposta(); }
EXPORT const char* DesbloquearSAT(int s, const char* a) { (void)s; (void)a; return Resposta(); }
EXPORT const char* EnviarDadosVenda(int s, const char* a, const char* b) { (void)s; (void)a; (void)b; return Resposta(); }
EXPORT const char* TesteFimAFim(int s, const char* a, const char* b) { (void)s; (void)a; (void)b; return Resposta(); }
EXPORT const char* TrocarCodigoDeAtivacao(int s, const char* a, int o, const char* b, const char* c) { (void)s; (void)a; (void)o; (void)b; (void)c; return Resposta(); }
