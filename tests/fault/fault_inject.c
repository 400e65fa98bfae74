/* Preloaded into the program (LD_PRELOAD) to fail one allocation or one
 * write(2) of standard output, chosen by the environment:
 *
 *   SK_FAIL_ALLOC=N[,M..] fail allocations N, M, ... (malloc, calloc or
 *                         realloc; at most eight of them)
 *   SK_FAIL_ALLOC_FROM=1  ... and every allocation after the last of them
 *   SK_FAIL_WRITE=K       fault write K on descriptor 1, as SK_WRITE_FAULT
 *                         says: eio, enospc, ebadf, epipe (fail, writing
 *                         nothing), zero (write nothing, report 0) or
 *                         short (write the first half)
 *   SK_SEEK_FAILS_FROM=N  fail lseek on descriptor 0 with ESPIPE from the
 *                         Nth call on, as a regular file that cannot seek
 *   SK_SHORT_READS=N      hand over at most N bytes a read(2) of descriptor
 *                         0, as a FUSE file with direct_io may
 *   SK_FAIL_READ=K        fail read K of descriptor 0 with EIO, taking
 *                         nothing
 *   SK_READ_FAULT=eintr   ... with EINTR instead, as a signal that came
 *                         before the read took anything (no failure: the
 *                         program makes the read again)
 *   SK_FAULT_REPORT=PATH  write the counts seen to PATH at exit
 *
 * Counting starts when this library is initialised, so whatever the
 * dynamic loader did before is not counted. */
#define _GNU_SOURCE
/* This library is read(2) for the program, which fortified headers would
 * declare inline. */
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

extern void* __libc_malloc(size_t);
extern void* __libc_calloc(size_t, size_t);
extern void* __libc_realloc(void*, size_t);
extern void __libc_free(void*);

static int armed;
static long alloc_calls, write_calls, injected, live_blocks;
enum { MOST_FAILURES = 8 };
static long fail_alloc_at[MOST_FAILURES], fail_write_at, fail_seek_from, seek_calls;
static long short_reads, fail_read_at, read_calls;
static int read_errno = EIO;
static int fail_alloc_count;
static int fail_alloc_from;
static const char* report_path;

enum { FAULT_ERRNO, FAULT_ZERO, FAULT_SHORT };
static int write_fault = FAULT_ERRNO;
static int write_errno = EIO;

static long env_number(const char* name) {
    const char* v = getenv(name);
    return v ? strtol(v, NULL, 10) : 0;
}

__attribute__((constructor)) static void arm(void) {
    const char* allocs = getenv("SK_FAIL_ALLOC");
    while (allocs != NULL && *allocs != '\0' && fail_alloc_count < MOST_FAILURES) {
        char* end;
        fail_alloc_at[fail_alloc_count++] = strtol(allocs, &end, 10);
        allocs = *end == ',' ? end + 1 : end;
    }
    fail_alloc_from = env_number("SK_FAIL_ALLOC_FROM") != 0;
    fail_write_at = env_number("SK_FAIL_WRITE");
    fail_seek_from = env_number("SK_SEEK_FAILS_FROM");
    short_reads = env_number("SK_SHORT_READS");
    fail_read_at = env_number("SK_FAIL_READ");
    const char* read_fault = getenv("SK_READ_FAULT");
    if (read_fault != NULL && strcmp(read_fault, "eintr") == 0) read_errno = EINTR;
    report_path = getenv("SK_FAULT_REPORT");
    const char* how = getenv("SK_WRITE_FAULT");
    if (how == NULL || strcmp(how, "eio") == 0)
        write_errno = EIO;
    else if (strcmp(how, "enospc") == 0)
        write_errno = ENOSPC;
    else if (strcmp(how, "ebadf") == 0)
        write_errno = EBADF;
    else if (strcmp(how, "epipe") == 0)
        write_errno = EPIPE;
    else if (strcmp(how, "zero") == 0)
        write_fault = FAULT_ZERO;
    else if (strcmp(how, "short") == 0)
        write_fault = FAULT_SHORT;
    else
        abort();
    armed = 1;
}

__attribute__((destructor)) static void report(void) {
    if (report_path == NULL) return;
    char line[200];
    int n = snprintf(line, sizeof line, "allocations=%ld writes=%ld injected=%ld live=%ld\n", alloc_calls,
                     write_calls, injected, live_blocks);
    int fd = open(report_path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
        syscall(SYS_write, fd, line, (size_t)n);
        syscall(SYS_close, fd);
    }
}

static int allocation_fails(void) {
    if (!armed) return 0;
    long n = ++alloc_calls;
    int fails = fail_alloc_from && fail_alloc_count > 0 && n > fail_alloc_at[fail_alloc_count - 1];
    for (int i = 0; i < fail_alloc_count; ++i) fails |= n == fail_alloc_at[i];
    if (!fails) return 0;
    ++injected;
    errno = ENOMEM;
    return 1;
}

static void* counted(void* block) {
    if (block != NULL && armed) ++live_blocks;
    return block;
}

void* malloc(size_t size) {
    return allocation_fails() ? NULL : counted(__libc_malloc(size));
}

void* calloc(size_t count, size_t size) {
    return allocation_fails() ? NULL : counted(__libc_calloc(count, size));
}

void* realloc(void* block, size_t size) {
    if (allocation_fails()) return NULL;
    void* grown = __libc_realloc(block, size);
    return block == NULL ? counted(grown) : grown;
}

void free(void* block) {
    if (block != NULL && armed) --live_blocks;
    __libc_free(block);
}

ssize_t write(int fd, const void* bytes, size_t count) {
    if (fd == 1 && armed && ++write_calls == fail_write_at) {
        ++injected;
        switch (write_fault) {
            case FAULT_ERRNO: errno = write_errno; return -1;
            case FAULT_ZERO: return 0;
            case FAULT_SHORT: count /= 2; break;
        }
    }
    return syscall(SYS_write, fd, bytes, count);
}

ssize_t read(int fd, void* bytes, size_t count) {
    if (fd == 0 && armed) {
        if (++read_calls == fail_read_at) {
            ++injected;
            errno = read_errno;
            return -1;
        }
        if (short_reads > 0 && count > (size_t)short_reads) count = (size_t)short_reads;
    }
    return syscall(SYS_read, fd, bytes, count);
}

/* The C library's own function of that name, into *function (a pointer
 * to a function pointer; POSIX has dlsym's result copied into it). */
static void next_symbol(void* function, const char* name) {
    void* found = dlsym(RTLD_NEXT, name);
    memcpy(function, &found, sizeof found);
}

/* Both names, whichever the program's off_t makes it call. */
static int seek_fails(int fd) {
    if (fd != 0 || !armed || fail_seek_from == 0 || ++seek_calls < fail_seek_from) return 0;
    ++injected;
    errno = ESPIPE;
    return 1;
}

off_t lseek(int fd, off_t offset, int whence) {
    static off_t (*next)(int, off_t, int);
    if (seek_fails(fd)) return -1;
    if (next == NULL) next_symbol(&next, "lseek");
    return next(fd, offset, whence);
}

off64_t lseek64(int fd, off64_t offset, int whence) {
    static off64_t (*next)(int, off64_t, int);
    if (seek_fails(fd)) return -1;
    if (next == NULL) next_symbol(&next, "lseek64");
    return next(fd, offset, whence);
}
