/*
 * Compares a packed pixel with a reference colour channel by channel.
 */
#include "zoo/core/color.h"

namespace zoo {
namespace {

bool channelMatches(Color color, int shift, int reference) {
  int screen = int((color >> shift) & 0xFF);
  int difference = screen - (reference & 0xFF);
  // For a reference of 246, a channel of 227 matches and 226 does not.
  return difference > -20 && difference < 20;
}

}  // namespace

bool colorMatch(Color color, int red, int green, int blue) {
  return channelMatches(color, 0, red) && channelMatches(color, 8, green) &&
         channelMatches(color, 16, blue);
}

}  // namespace zoo
