/* A stand-in for the ALSA sequencer, preloaded (LD_PRELOAD) into a host whose engine will not
   start without one, on machines that have no /dev/snd/seq (containers, CI runners).

   It answers the sequencer calls that take a sequencer handle: one client of our own with the
   ports and queues it asks for, no other client or port to connect to, no input ever, and
   output accepted and dropped. The calls on the info structures (snd_seq_port_info_*,
   snd_seq_queue_tempo_* and the like) stay ALSA's own: they only read and write memory the host
   allocated.

   It is written against the calls' binary interface alone (every handle and structure an
   opaque pointer), so it builds without ALSA's headers. */

#include <errno.h>
#include <poll.h>
#include <stddef.h>
#include <string.h>
#include <unistd.h>

#define EXPORTED __attribute__ ((visibility ("default")))

enum
{
    ownClientId = 128, /* the first client number the kernel gives to user programs */
    firstQueueId = 0,
    tempoMicrosecondsPerBeat = 500000,
    tempoPulsesPerBeat = 96,
    tempoSkewBase = 0x10000 /* the kernel's skew base: a skew equal to it plays at the tempo */
};

/* The kernel's struct snd_seq_queue_tempo, which snd_seq_queue_tempo_t is. */
struct QueueTempo
{
    int queue;
    unsigned int tempo;
    int ppq;
    unsigned int skewValue;
    unsigned int skewBase;
    char reserved[24];
};

struct Sequencer
{
    int wakeUpPipe[2]; /* a read end that never becomes readable, for the host's poll loop */
    int nextPort;
    int nextQueue;
};

static struct Sequencer theSequencer;
static int openCount = 0;

EXPORTED int snd_seq_open (void** handle, const char* name, int streams, int mode)
{
    (void) name;
    (void) streams;
    (void) mode;

    if (openCount++ == 0)
    {
        if (pipe (theSequencer.wakeUpPipe) != 0)
        {
            openCount = 0;
            return -errno;
        }
        theSequencer.nextPort = 0;
        theSequencer.nextQueue = firstQueueId;
    }
    *handle = &theSequencer;
    return 0;
}

EXPORTED int snd_seq_close (void* handle)
{
    (void) handle;
    if (openCount > 0 && --openCount == 0)
    {
        close (theSequencer.wakeUpPipe[0]);
        close (theSequencer.wakeUpPipe[1]);
    }
    return 0;
}

EXPORTED int snd_seq_client_id (void* handle)
{
    (void) handle;
    return ownClientId;
}

EXPORTED int snd_seq_set_client_name (void* handle, const char* name)
{
    (void) handle;
    (void) name;
    return 0;
}

EXPORTED int snd_seq_poll_descriptors_count (void* handle, short events)
{
    (void) handle;
    (void) events;
    return 1;
}

EXPORTED int snd_seq_poll_descriptors (void* handle, struct pollfd* descriptors, unsigned int space, short events)
{
    (void) handle;
    if (space < 1)
        return 0;
    descriptors[0].fd = theSequencer.wakeUpPipe[0];
    descriptors[0].events = events;
    descriptors[0].revents = 0;
    return 1;
}

/* Ports and queues of our own client. */

EXPORTED int snd_seq_create_simple_port (void* handle, const char* name, unsigned int caps, unsigned int type)
{
    (void) handle;
    (void) name;
    (void) caps;
    (void) type;
    return theSequencer.nextPort++;
}

EXPORTED int snd_seq_delete_simple_port (void* handle, int port)
{
    (void) handle;
    (void) port;
    return 0;
}

EXPORTED int snd_seq_get_port_info (void* handle, int port, void* info)
{
    (void) handle;
    (void) port;
    (void) info;
    return 0;
}

EXPORTED int snd_seq_set_port_info (void* handle, int port, void* info)
{
    (void) handle;
    (void) port;
    (void) info;
    return 0;
}

EXPORTED int snd_seq_alloc_queue (void* handle)
{
    (void) handle;
    return theSequencer.nextQueue++;
}

EXPORTED int snd_seq_free_queue (void* handle, int queue)
{
    (void) handle;
    (void) queue;
    return 0;
}

EXPORTED int snd_seq_control_queue (void* handle, int queue, int type, int value, void* event)
{
    (void) handle;
    (void) queue;
    (void) type;
    (void) value;
    (void) event;
    return 0;
}

EXPORTED int snd_seq_get_queue_status (void* handle, int queue, void* status)
{
    (void) handle;
    (void) queue;
    (void) status;
    return 0;
}

/* A queue at a steady tempo, unskewed: a host that divides by the skew base gets a ratio of 1. */
EXPORTED int snd_seq_get_queue_tempo (void* handle, int queue, void* tempo)
{
    (void) handle;
    struct QueueTempo* answer = (struct QueueTempo*) tempo;
    memset (answer, 0, sizeof (*answer));
    answer->queue = queue;
    answer->tempo = tempoMicrosecondsPerBeat;
    answer->ppq = tempoPulsesPerBeat;
    answer->skewValue = tempoSkewBase;
    answer->skewBase = tempoSkewBase;
    return 0;
}

EXPORTED int snd_seq_set_queue_tempo (void* handle, int queue, void* tempo)
{
    (void) handle;
    (void) queue;
    (void) tempo;
    return 0;
}

EXPORTED int snd_seq_set_queue_timer (void* handle, int queue, void* timer)
{
    (void) handle;
    (void) queue;
    (void) timer;
    return 0;
}

/* No other client, port or subscriber exists. */

EXPORTED int snd_seq_query_next_client (void* handle, void* info)
{
    (void) handle;
    (void) info;
    return -ENOENT;
}

EXPORTED int snd_seq_query_next_port (void* handle, void* info)
{
    (void) handle;
    (void) info;
    return -ENOENT;
}

EXPORTED int snd_seq_get_any_client_info (void* handle, int client, void* info)
{
    (void) handle;
    (void) client;
    (void) info;
    return -ENOENT;
}

EXPORTED int snd_seq_get_any_port_info (void* handle, int client, int port, void* info)
{
    (void) handle;
    (void) client;
    (void) port;
    (void) info;
    return -ENOENT;
}

EXPORTED int snd_seq_query_port_subscribers (void* handle, void* subscribers)
{
    (void) handle;
    (void) subscribers;
    return -ENOENT;
}

EXPORTED int snd_seq_subscribe_port (void* handle, void* subscription)
{
    (void) handle;
    (void) subscription;
    return -ENOENT;
}

EXPORTED int snd_seq_unsubscribe_port (void* handle, void* subscription)
{
    (void) handle;
    (void) subscription;
    return -ENOENT;
}

/* Events: nothing ever comes in; what goes out is accepted and dropped. */

EXPORTED int snd_seq_event_input (void* handle, void** event)
{
    (void) handle;
    *event = NULL;
    return -EAGAIN;
}

EXPORTED int snd_seq_event_input_pending (void* handle, int fetchSequencer)
{
    (void) handle;
    (void) fetchSequencer;
    return 0;
}

EXPORTED int snd_seq_event_output (void* handle, void* event)
{
    (void) handle;
    (void) event;
    return 0;
}

EXPORTED int snd_seq_event_output_direct (void* handle, void* event)
{
    (void) handle;
    (void) event;
    return 0;
}

EXPORTED int snd_seq_drain_output (void* handle)
{
    (void) handle;
    return 0;
}

EXPORTED int snd_seq_drop_input (void* handle)
{
    (void) handle;
    return 0;
}

EXPORTED int snd_seq_drop_output (void* handle)
{
    (void) handle;
    return 0;
}

EXPORTED int snd_seq_remove_events (void* handle, void* removal)
{
    (void) handle;
    (void) removal;
    return 0;
}
