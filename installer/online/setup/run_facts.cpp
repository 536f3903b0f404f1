/*
 * Holds the single process-wide RunFacts, made on first use.
 */
#include "installer/online/setup/run_facts.h"

namespace setup {

RunFacts& GetRunFacts() {
  static RunFacts facts;
  return facts;
}

}  // namespace setup
