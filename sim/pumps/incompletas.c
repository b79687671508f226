/* Controller libraries that each lack one entry point (LeAbastecimentoFid2 for Companytec,
   GetDisplay for ControlTech): binding either must be refused with that function's name. One
   source, built twice with COMPANYTEC or CONTROLTECH defined. */
#include <stdint.h>
#define EXPORT __attribute__((visibility("default")))
#if defined(COMPANYTEC)
EXPORT uint8_t InicializaSerial(int32_t p) { (void)p; return 0; }
EXPORT uint8_t InicializaSocket(const char* ip) { (void)ip; return 0; }
EXPORT int32_t Comunica(void) { return 0; }
EXPORT int32_t SocketOpen(void) { return 0; }
EXPORT void FechaSerial(void) { }
EXPORT void FechaSocket(void) { }
EXPORT int32_t AlteraPreco(const uint16_t* b, double p, int32_t c) { (void)b; (void)p; (void)c; return 0; }
EXPORT void LeSTEncerrante(uint8_t* r, const uint16_t* m, const uint16_t* b) { (void)r; (void)m; (void)b; }
EXPORT void LeAbastecimento(uint8_t* r) { (void)r; }
#elif defined(CONTROLTECH)
EXPORT int32_t InicializaCom(int32_t s, const uint16_t* h, int32_t i) { (void)s; (void)h; (void)i; return 0; }
EXPORT int32_t StatusCom(void) { return 0; }
EXPORT int32_t CommBusy(void) { return 0; }
EXPORT int32_t GetTensoes(uint16_t* b) { (void)b; return 0; }
EXPORT int32_t SetLog(int32_t n) { (void)n; return 0; }
EXPORT int32_t FinalizaCom(void) { return 0; }
EXPORT int32_t GetConfig(int32_t i, int32_t j, uint16_t* b) { (void)i; (void)j; (void)b; return 0; }
EXPORT int32_t GetStatusBico(int32_t n, uint16_t* b) { (void)n; (void)b; return 0; }
EXPORT int32_t GetAbastecimento(uint16_t* b) { (void)b; return 0; }
EXPORT int32_t ApagaAbastecimento(int32_t r) { (void)r; return 0; }
EXPORT int32_t AutorizaAbastecimento(int32_t n) { (void)n; return 0; }
EXPORT int32_t AlteraPreco(int32_t n, const uint16_t* p) { (void)n; (void)p; return 0; }
#endif
