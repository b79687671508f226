/* Preloaded into a Firebird client, it ends the process as soon as the process holds the mutex
   of the engine's user-mapping memory: the state a process killed there leaves, made on purpose.
   Built without the sanitizers: it is loaded into programs that have none. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

/* The exit code that tells the test the mutex was held when the process ended. */
enum { kMorreuComATrava = 3 };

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
            achou = strstr(linha, "/fb_user_mapping") != NULL;
            break;
        }
    }
    fclose(f);
    return achou;
}

static void MorreSeForDoMapeamento(pthread_mutex_t* m)
{
    if (NaMemoriaDoMapeamento(m))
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
