/*
 * Checks the bounded list of stream events: it fills up to its limit, then gives up the oldest
 * event for each new one and counts the loss. The numbered events make it visible which ones are
 * left.
 */
#include "transport/KeptEvents.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

SSEEvent event(std::size_t number)
{
    return SSEEvent("message", std::to_string(number), std::nullopt, std::nullopt, SSEEvent::Clock::now());
}

TEST(KeptEvents, KeepsTheNewestUpToTheLimitAndCountsTheRest)
{
    KeptEvents kept;
    for (std::size_t number = 0; number < KeptEvents::limit; ++number)
        kept.add(event(number));
    EXPECT_EQ(kept.size(), KeptEvents::limit);
    EXPECT_EQ(kept.dropped(), 0u);
    EXPECT_EQ(KeptEvents::droppedNote(kept.dropped()), std::nullopt);

    // Events 0 to 4 make way for these five, so the first one kept is "5" and the last is the
    // limit plus 4.
    for (std::size_t number = KeptEvents::limit; number < KeptEvents::limit + 5; ++number)
        kept.add(event(number));
    EXPECT_EQ(kept.size(), KeptEvents::limit);
    EXPECT_EQ(kept.dropped(), 5u);
    EXPECT_EQ(kept[0].data, "5");
    EXPECT_EQ(kept[KeptEvents::limit - 1].data, std::to_string(KeptEvents::limit + 4));

    // Taking empties the list but leaves the count, so the note can still be shown; only clearing
    // resets it.
    const std::vector<SSEEvent> taken = kept.take();
    EXPECT_EQ(taken.size(), KeptEvents::limit);
    EXPECT_EQ(taken.front().data, "5");
    EXPECT_TRUE(kept.empty());
    EXPECT_EQ(kept.dropped(), 5u);
    kept.clear();
    EXPECT_EQ(kept.dropped(), 0u);
}

TEST(KeptEvents, TheListSaysHowManyOlderEventsWereDropped)
{
    // One dropped event needs the singular wording, "event was" instead of "events were".
    EXPECT_EQ(KeptEvents::droppedNote(1), "1 older event was dropped; the newest 10000 are kept.");
    EXPECT_EQ(KeptEvents::droppedNote(15000), "15000 older events were dropped; the newest 10000 are kept.");
}

} // namespace
} // namespace vellumbry
