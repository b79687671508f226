/* Preloaded into a Firebird client, it ends the process as soon as the process holds the mutex
   of one of the engine's shared memories: the state a process killed there leaves, made on purpose.
   The memory is the user-mapping one, or the one whose file name starts with
   $TIVENCO_TRAVA_MORTA_MEMORIA (fb_lock_ for the lock table). With $TIVENCO_TRAVA_MORTA_DONO naming
   a file, a child keeps that memory (and nothing else the process had open) mapped after the death,
   as another process of the database would, and writes its number in the file for the test to end it.
   With $TIVENCO_TRAVA_MORTA_PARA set, the process stops instead the first time it holds the mutex
   (a live holder), and goes on when continued.
   Built without the sanitizers: it is loaded into programs that have none. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* The exit code that tells the test the mutex was held when the process ended. */
enum { kMorreuComATrava = 3 };

static const char* Memoria(void)
{
    const char* memoria = getenv("TIVENCO_TRAVA_MORTA_MEMORIA");
    return memoria && *memoria ? memoria : "fb_user_mapping";
}

static int DaMemoria(const char* caminho)
{
    const char* barra = strrchr(caminho, '/');
    return barra && strncmp(barra + 1, Memoria(), strlen(Memoria())) == 0;
}

static int NaMemoriaDoMapeamento(const void* endereco)
{
    FILE* f = fopen("/proc/self/maps", "r");
    if (!f)
        return 0;
    char linha[1024];
    int achou = 0;
    const uintptr_t e = (uintptr_t)endereco;
    while (fgets(linha, sizeof linha, f)) {
        unsigned long inicio, fim;
        if (sscanf(linha, "%lx-%lx", &inicio, &fim) != 2)
            continue;
        if (e >= inicio && e < fim) {
            linha[strcspn(linha, "\n")] = 0;
            achou = DaMemoria(linha);
            break;
        }
    }
    fclose(f);
    return achou;
}

/* The child that stays: only the memory's file stays open (its lock keeps the memory from being
   made anew), so the database itself is free for the next process. */
static void DeixaDono(const char* arquivo)
{
    /* The process ends only once the child has let go of everything else and told its number. */
    int pronto[2];
    if (pipe(pronto) != 0)
        return;
    const pid_t filho = fork();
    if (filho < 0)
        return;
    if (filho > 0) {
        char c;
        close(pronto[1]);
        while (read(pronto[0], &c, 1) < 0) { }
        return;
    }
    for (int fd = 0; fd < 4096; ++fd) {
        char link[64], alvo[1024];
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t n = readlink(link, alvo, sizeof alvo - 1);
        if (n < 0 || fd == pronto[1])
            continue;
        alvo[n] = 0;
        if (!DaMemoria(alvo))
            close(fd);
    }
    const int fd = open(arquivo, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
        char numero[32];
        const int n = snprintf(numero, sizeof numero, "%d\n", (int)getpid());
        if (write(fd, numero, (size_t)n) != n)
            _exit(1);
        close(fd);
    }
    close(pronto[1]);
    for (;;)
        pause();
}

static void MorreSeForDoMapeamento(pthread_mutex_t* m)
{
    /* A live program that holds the mutex and goes no further until the test lets it: stopped once,
       it goes on as it would have when continued, without looking at its maps again. */
    static int parou = 0;
    const char* para = getenv("TIVENCO_TRAVA_MORTA_PARA");
    if (parou || !NaMemoriaDoMapeamento(m))
        return;
    if (para && *para) {
        parou = 1;
        raise(SIGSTOP);
        return;
    }
    const char* dono = getenv("TIVENCO_TRAVA_MORTA_DONO");
    if (dono && *dono)
        DeixaDono(dono);
    _exit(kMorreuComATrava);
}

int pthread_mutex_lock(pthread_mutex_t* m)
{
    static int (*original)(pthread_mutex_t*);
    if (!original)
        original = (int (*)(pthread_mutex_t*))dlsym(RTLD_NEXT, "pthread_mutex_lock");
    const int rc = original(m);
    if (rc == 0)
        MorreSeForDoMapeamento(m);
    return rc;
}

int pthread_mutex_trylock(pthread_mutex_t* m)
{
    static int (*original)(pthread_mutex_t*);
    if (!original)
        original = (int (*)(pthread_mutex_t*))dlsym(RTLD_NEXT, "pthread_mutex_trylock");
    const int rc = original(m);
    if (rc == 0)
        MorreSeForDoMapeamento(m);
    return rc;
}
