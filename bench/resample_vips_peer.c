/* The libvips peer of bench_resample: resizes one picture in-process (no command-line start-up, no
 * file I/O in the timing) and prints the median seconds of `reps` runs.
 *   resample_vips_peer picture.v scale kernel reps threads */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <vips/vips.h>

static double now(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

static int cmp(const void* a, const void* b) {
    double x = *(const double*)a, y = *(const double*)b;
    return x < y ? -1 : x > y;
}

int main(int argc, char** argv) {
    if (argc != 6 || VIPS_INIT(argv[0])) return 1;
    const double scale = atof(argv[2]);
    const char* kname = argv[3];
    const int reps = atoi(argv[4]);
    vips_concurrency_set(atoi(argv[5]));
    vips_cache_set_max(0); /* every run computes */
    VipsKernel kernel = strcmp(kname, "linear") == 0 ? VIPS_KERNEL_LINEAR
                        : strcmp(kname, "cubic") == 0 ? VIPS_KERNEL_CUBIC
                                                      : VIPS_KERNEL_LANCZOS3;
    VipsImage* file = vips_image_new_from_file(argv[1], NULL);
    VipsImage* in = NULL;
    if (!file || vips_copy_file(file, &in, NULL)) return 1; /* into memory */
    double* t = malloc(sizeof(double) * (reps + 1));
    for (int i = 0; i <= reps; ++i) {
        const double t0 = now();
        VipsImage* out = NULL;
        if (vips_resize(in, &out, scale, "kernel", kernel, NULL)) return 1;
        size_t size = 0;
        void* mem = vips_image_write_to_memory(out, &size);
        if (!mem) return 1;
        g_free(mem);
        g_object_unref(out);
        t[i] = now() - t0;
    }
    qsort(t + 1, reps, sizeof(double), cmp); /* run 0 warms up */
    printf("%.6f\n", t[1 + reps / 2]);
    return 0;
}
