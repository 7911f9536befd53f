// A stand-in for the ALSA sequencer on machines without /dev/snd/seq (containers, CI VMs), so
// that a host whose MIDI engine insists on the sequencer still starts; scripts/try-in-qtractor.sh
// builds it and loads it with LD_PRELOAD. Only the calls that reach the kernel are replaced: they
// succeed and drop every event, no other client or port exists, and the queue's tick follows the
// wall clock at the tempo set. The info-record helpers stay those of the real libasound.
#define _GNU_SOURCE
#include <alsa/asoundlib.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

// This pipe is created once for all handles. Its read end is the only poll descriptor handed out,
// and nothing here writes to it, so polling it only ever times out.
static int g_pipe[2] = {-1, -1};
// Port numbers are handed out in creation order and are never reused.
static int g_next_port = 0;
static int g_running = 0;
// `g_start` is the monotonic time, in seconds, when the tick was last rebased, and `g_tick_base`
// is the tick at that moment.
static double g_start = 0, g_tick_base = 0;
// The defaults are 500000 µs per quarter note (120 per minute) at 96 ticks per quarter.
static unsigned g_tempo_us = 500000, g_ppq = 96;

static double now_s(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}
// Ticks are base plus elapsed quarters times PPQ. At the defaults, one second gives 1e6 / 500000 =
// 2 quarters, or 192 ticks. While the queue is stopped, the tick stays at its base.
static double cur_tick(void) {
  if (!g_running) return g_tick_base;
  return g_tick_base + (now_s() - g_start) * 1e6 / g_tempo_us * g_ppq;
}

int snd_seq_open(snd_seq_t **h, const char *n, int s, int m) {
  (void)n; (void)s; (void)m;
  if (g_pipe[0] < 0 && pipe(g_pipe) != 0) return -errno;
  *h = (snd_seq_t *)calloc(1, 64);
  return 0;
}
int snd_seq_close(snd_seq_t *h) { free(h); return 0; }
// Every handle reports client 128, the same number `snd_seq_get_port_info` fills in.
int snd_seq_client_id(snd_seq_t *h) { (void)h; return 128; }
int snd_seq_set_client_name(snd_seq_t *h, const char *n) { (void)h; (void)n; return 0; }
int snd_seq_alloc_queue(snd_seq_t *h) { (void)h; return 0; }
int snd_seq_free_queue(snd_seq_t *h, int q) { (void)h; (void)q; return 0; }
int snd_seq_control_queue(snd_seq_t *h, int q, int type, int value, snd_seq_event_t *ev) {
  (void)h; (void)q; (void)ev;
  // START restarts the count from 0 and CONTINUE resumes from the frozen base. STOP freezes the
  // current tick into the base, and SETPOS_TICK moves the base and restarts the clock.
  if (type == SND_SEQ_EVENT_START) { g_tick_base = 0; g_start = now_s(); g_running = 1; }
  else if (type == SND_SEQ_EVENT_CONTINUE) { g_start = now_s(); g_running = 1; }
  else if (type == SND_SEQ_EVENT_STOP) { g_tick_base = cur_tick(); g_running = 0; }
  else if (type == SND_SEQ_EVENT_SETPOS_TICK) { g_tick_base = value; g_start = now_s(); }
  return 0;
}
int snd_seq_create_simple_port(snd_seq_t *h, const char *n, unsigned c, unsigned t) {
  (void)h; (void)n; (void)c; (void)t; return g_next_port++;
}
int snd_seq_delete_simple_port(snd_seq_t *h, int p) { (void)h; (void)p; return 0; }
int snd_seq_drain_output(snd_seq_t *h) { (void)h; return 0; }
int snd_seq_drop_input(snd_seq_t *h) { (void)h; return 0; }
int snd_seq_drop_output(snd_seq_t *h) { (void)h; return 0; }
// -EAGAIN is the answer of a non-blocking read with no event waiting, so callers see an empty
// input.
int snd_seq_event_input(snd_seq_t *h, snd_seq_event_t **ev) { (void)h; *ev = NULL; return -EAGAIN; }
int snd_seq_event_input_pending(snd_seq_t *h, int f) { (void)h; (void)f; return 0; }
int snd_seq_event_output(snd_seq_t *h, snd_seq_event_t *ev) { (void)h; (void)ev; return 0; }
int snd_seq_event_output_direct(snd_seq_t *h, snd_seq_event_t *ev) { (void)h; (void)ev; return 0; }
int snd_seq_free_event(snd_seq_event_t *ev) { (void)ev; return 0; }
// The info names whatever client was asked for, always as "fake".
int snd_seq_get_any_client_info(snd_seq_t *h, int c, snd_seq_client_info_t *i) {
  (void)h; snd_seq_client_info_set_client(i, c); snd_seq_client_info_set_name(i, "fake"); return 0;
}
int snd_seq_get_any_port_info(snd_seq_t *h, int c, int p, snd_seq_port_info_t *i) {
  (void)h; snd_seq_port_info_set_client(i, c); snd_seq_port_info_set_port(i, p); return 0;
}
int snd_seq_get_port_info(snd_seq_t *h, int p, snd_seq_port_info_t *i) {
  (void)h; snd_seq_port_info_set_client(i, 128); snd_seq_port_info_set_port(i, p); return 0;
}
int snd_seq_set_port_info(snd_seq_t *h, int p, snd_seq_port_info_t *i) { (void)h; (void)p; (void)i; return 0; }
int snd_seq_get_queue_status(snd_seq_t *h, int q, snd_seq_queue_status_t *st) {
  (void)h; (void)q;
  // The record is zeroed first, so every field but the tick reads as 0.
  memset(st, 0, snd_seq_queue_status_sizeof());
  // kernel layout: int queue; int events; unsigned tick; ...
  unsigned tick = (unsigned)cur_tick();
  memcpy((char *)st + 8, &tick, sizeof tick);
  return 0;
}
int snd_seq_get_queue_tempo(snd_seq_t *h, int q, snd_seq_queue_tempo_t *t) {
  (void)h; (void)q;
  memset(t, 0, snd_seq_queue_tempo_sizeof());
  snd_seq_queue_tempo_set_tempo(t, g_tempo_us);
  snd_seq_queue_tempo_set_ppq(t, (int)g_ppq);
  // A skew equal to its base is a ratio of 1, meaning the queue runs at normal speed.
  snd_seq_queue_tempo_set_skew_base(t, 0x10000);
  snd_seq_queue_tempo_set_skew(t, 0x10000);
  return 0;
}
int snd_seq_set_queue_tempo(snd_seq_t *h, int q, snd_seq_queue_tempo_t *t) {
  (void)h; (void)q;
  // The tick is taken at the old tempo before the change and becomes the new base, so the count
  // continues from there without a jump. A PPQ of 0 or less keeps the old one, and a tempo of 0
  // falls back to 500000 µs, which keeps the divisor in `cur_tick` non-zero.
  double tick = cur_tick();
  g_tempo_us = snd_seq_queue_tempo_get_tempo(t);
  int ppq = snd_seq_queue_tempo_get_ppq(t);
  if (ppq > 0) g_ppq = (unsigned)ppq;
  if (g_tempo_us == 0) g_tempo_us = 500000;
  g_tick_base = tick; g_start = now_s();
  return 0;
}
int snd_seq_set_queue_timer(snd_seq_t *h, int q, snd_seq_queue_timer_t *t) { (void)h; (void)q; (void)t; return 0; }
int snd_seq_poll_descriptors_count(snd_seq_t *h, short e) { (void)h; (void)e; return 1; }
int snd_seq_poll_descriptors(snd_seq_t *h, struct pollfd *p, unsigned space, short e) {
  (void)h;
  // A caller with no room gets 0 descriptors.
  if (space < 1) return 0;
  p[0].fd = g_pipe[0]; p[0].events = e; p[0].revents = 0;
  return 1;
}
// -ENOENT ends the enumeration on the first call, so no other client, port or subscriber is ever
// reported.
int snd_seq_query_next_client(snd_seq_t *h, snd_seq_client_info_t *i) { (void)h; (void)i; return -ENOENT; }
int snd_seq_query_next_port(snd_seq_t *h, snd_seq_port_info_t *i) { (void)h; (void)i; return -ENOENT; }
int snd_seq_query_port_subscribers(snd_seq_t *h, snd_seq_query_subscribe_t *s) { (void)h; (void)s; return -ENOENT; }
int snd_seq_remove_events(snd_seq_t *h, snd_seq_remove_events_t *r) { (void)h; (void)r; return 0; }
int snd_seq_subscribe_port(snd_seq_t *h, snd_seq_port_subscribe_t *s) { (void)h; (void)s; return 0; }
int snd_seq_unsubscribe_port(snd_seq_t *h, snd_seq_port_subscribe_t *s) { (void)h; (void)s; return 0; }
