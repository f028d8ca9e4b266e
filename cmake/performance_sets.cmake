# The performance set of every game version with the launcher's own client, carried as JSON
# under resources/performance/ (written by scripts/make-performance-sets from the build data).
# Listed by name rather than globbed so that a set appearing or vanishing is a reviewed change.
list(APPEND KESTRO_CARRIED_FILES
  resources/performance/performance-1.8.9.json
  resources/performance/performance-1.9.4.json
  resources/performance/performance-1.10.2.json
  resources/performance/performance-1.11.2.json
  resources/performance/performance-1.12.2.json
  resources/performance/performance-1.13.2.json
  resources/performance/performance-1.20.5.json
  resources/performance/performance-1.20.6.json
  resources/performance/performance-1.21.json
  resources/performance/performance-1.21.1.json
  resources/performance/performance-1.21.2.json
  resources/performance/performance-1.21.3.json
  resources/performance/performance-1.21.4.json
  resources/performance/performance-1.21.5.json
  resources/performance/performance-1.21.6.json
  resources/performance/performance-1.21.7.json
  resources/performance/performance-1.21.8.json
  resources/performance/performance-1.21.9.json
  resources/performance/performance-1.21.10.json
  resources/performance/performance-26.1.json
  resources/performance/performance-26.1.1.json
  resources/performance/performance-26.1.2.json
  resources/performance/performance-26.2.json
  resources/performance/performance-26.3.json
  resources/performance/performance.json
)
