/*
 * Starts detached POSIX threads and names them. Start packs the name and the work into one heap
 * object, which belongs to Body once pthread_create succeeds, and Body passes both to
 * Threads::Run.
 */
#include "runtime/Threads.h"

#include <pthread.h>

#include <memory>
#include <system_error>

namespace qw {

namespace {

struct ThreadStart {
    std::string name;
    std::function<void()> work;
};

void* Body(void* argument) {
    std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(argument));
    Threads::Run(start->name, start->work);
    return nullptr;
}

// Destroys the attributes on every way out.
struct Attributes {
    pthread_attr_t value;
    Attributes() {
        // The pthread calls return their error code instead of setting errno, so the exception is
        // built from rc.
        const int rc = pthread_attr_init(&value);
        if (rc != 0) {
            throw std::system_error(rc, std::generic_category(), "pthread_attr_init");
        }
    }
    ~Attributes() { pthread_attr_destroy(&value); }
};

}  // namespace

void Threads::Start(const std::string& name, std::function<void()> work) {
    Attributes attributes;
    int rc = pthread_attr_setstacksize(&attributes.value, StackBytes);
    if (rc == 0) {
        // As nothing joins the thread, it must be detached for the system to reclaim its stack
        // when it ends.
        rc = pthread_attr_setdetachstate(&attributes.value, PTHREAD_CREATE_DETACHED);
    }
    if (rc != 0) {
        throw std::system_error(rc, std::generic_category(), "pthread_attr_setstacksize");
    }
    auto start = std::make_unique<ThreadStart>(ThreadStart{name, std::move(work)});
    pthread_t thread;
    rc = pthread_create(&thread, &attributes.value, Body, start.get());
    if (rc != 0) {
        throw std::system_error(rc, std::generic_category(), "pthread_create");
    }
    // Body may already have freed the object here; release only forgets the pointer, and on a
    // throw above unique_ptr frees it.
    start.release();
}

void Threads::NameCurrent(const std::string& name) {
    // The kernel refuses names longer than 15 bytes outright, so it gets the cut copy.
    pthread_setname_np(pthread_self(), KernelName(name).c_str());
}

}  // namespace qw
