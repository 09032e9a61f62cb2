// Preloaded into a test run (LD_PRELOAD) to find the processes that start threads: the first
// pthread_create of each process appends its executable and its parent's, tab-separated, to the
// file named by PG_THREAD_PROBE_LOG. scripts/check-one-thread.sh holds the suites labelled
// one-thread to it.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

typedef int (*CreateFn)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

static int g_started;

static void Executable(const char* link, char* out, size_t size) {
    ssize_t n = readlink(link, out, size - 1);
    out[n > 0 ? n : 0] = '\0';
}

static void Record(void) {
    const char* log = getenv("PG_THREAD_PROBE_LOG");
    if (log == NULL || *log == '\0') return;
    char self[4096];
    char parent[4096];
    char parentLink[64];
    Executable("/proc/self/exe", self, sizeof self);
    snprintf(parentLink, sizeof parentLink, "/proc/%d/exe", (int)getppid());
    Executable(parentLink, parent, sizeof parent);
    FILE* file = fopen(log, "a");
    if (file == NULL) return;
    fprintf(file, "%s\t%s\n", self, parent);
    fclose(file);
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                   void* arg) {
    CreateFn real = (CreateFn)dlsym(RTLD_NEXT, "pthread_create");
    if (real == NULL) return 11; /* EAGAIN */
    if (__atomic_fetch_add(&g_started, 1, __ATOMIC_RELAXED) == 0) Record();
    return real(thread, attr, start, arg);
}
