# The in-game artifacts the launcher carries, built here from our own sources with the JDK:
#
#   runtime/ulvo-runtime.jar         the ulvo runtime, a Java agent started with the game
#   runtime/kestro-launch.jar        the main class every game starts with, which hands the game
#                                    its real main class and arguments from standard input
#   clients/kestro-client*.jar       the Kestro Fabric client mod, one JAR per game version
#
# Included from the top CMakeLists before kestro_core exists; adds the
# JARs themselves to KESTRO_CARRIED_GENERATED.

find_package(Java 11 REQUIRED COMPONENTS Development)
include(UseJava)

set(artifact_sources "${CMAKE_CURRENT_SOURCE_DIR}/resources")
set(artifact_out "${CMAKE_CURRENT_BINARY_DIR}/artifacts")

# The runtime agent. The game loads it into whatever Java the version needs, down to Java 8, so
# it is compiled against the Java 8 platform whatever JDK builds it.
set(ulvo_runtime_targets
  1.21.11-forge
  1.21.11-vanilla
  26.1
  26.1.1
  26.1.2
  26.2
  26.3
)
set(ulvo_runtime_settings "")
foreach(runtime_target IN LISTS ulvo_runtime_targets)
  list(APPEND ulvo_runtime_settings "${artifact_sources}/agent/game/${runtime_target}.properties")
endforeach()

set(saved_java_flags "${CMAKE_JAVA_COMPILE_FLAGS}")
set(CMAKE_JAVA_COMPILE_FLAGS -encoding UTF-8 --release 8 -Xlint:all,-options)
add_jar(ulvo_runtime
  SOURCES "${artifact_sources}/agent/src/dev/kestro/ulvo/RuntimeAgent.java"
  RESOURCES NAMESPACE game ${ulvo_runtime_settings}
  MANIFEST "${artifact_sources}/agent/MANIFEST.MF"
  OUTPUT_NAME ulvo-runtime
  OUTPUT_DIR "${artifact_out}/runtime")
set(CMAKE_JAVA_COMPILE_FLAGS "${saved_java_flags}")
get_target_property(ulvo_runtime_jar ulvo_runtime JAR_FILE)
# add_jar does not make the archive depend on its manifest; an edited manifest must rebuild it.
add_custom_command(OUTPUT "${ulvo_runtime_jar}" APPEND
  DEPENDS "${artifact_sources}/agent/MANIFEST.MF")
list(APPEND KESTRO_CARRIED_GENERATED "runtime/ulvo-runtime.jar" "${ulvo_runtime_jar}")

# The launch entry: started as the game's main class for every profile, so it runs on whatever
# Java the version needs, down to Java 8, like the agent.
set(CMAKE_JAVA_COMPILE_FLAGS -encoding UTF-8 --release 8 -Xlint:all,-options)
add_jar(kestro_launch_entry
  SOURCES "${artifact_sources}/launch/src/dev/kestro/launch/GameEntry.java"
  OUTPUT_NAME kestro-launch
  OUTPUT_DIR "${artifact_out}/runtime")
set(CMAKE_JAVA_COMPILE_FLAGS "${saved_java_flags}")
get_target_property(kestro_launch_entry_jar kestro_launch_entry JAR_FILE)
list(APPEND KESTRO_CARRIED_GENERATED "runtime/kestro-launch.jar" "${kestro_launch_entry_jar}")

# The client mod: metadata only, one JAR per game version. Each JAR's fabric.mod.json depends
# on exactly its game version, so Fabric refuses a JAR that landed in the wrong instance
# instead of loading it into a game it was not made for.
set(KESTRO_CLIENT_MOD_VERSION 0.4.0)
set(kestro_client_games
  1.8.9 1.9.4 1.10.2 1.11.2 1.12.2 1.13.2
  1.20.5 1.20.6
  1.21 1.21.1 1.21.2 1.21.3 1.21.4 1.21.5 1.21.6 1.21.7 1.21.8 1.21.9 1.21.10 1.21.11
  26.1 26.1.1 26.1.2 26.2 26.3
)
# 1.21.11's JAR is carried under the plain name; bundledClientPath in client_runtime.cpp follows
# the same rule.
set(kestro_client_plain_game 1.21.11)

set(kestro_client_jars "")
foreach(KESTRO_CLIENT_GAME IN LISTS kestro_client_games)
  if(KESTRO_CLIENT_GAME STREQUAL kestro_client_plain_game)
    set(client_jar_name "kestro-client.jar")
  else()
    set(client_jar_name "kestro-client-${KESTRO_CLIENT_GAME}.jar")
  endif()
  set(client_content "${artifact_out}/client/${KESTRO_CLIENT_GAME}")
  set(client_jar "${artifact_out}/clients/${client_jar_name}")
  configure_file("${artifact_sources}/client/fabric.mod.json.in" "${client_content}/fabric.mod.json" @ONLY)
  add_custom_command(
    OUTPUT "${client_jar}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${artifact_out}/clients"
    COMMAND ${Java_JAR_EXECUTABLE} --create --file "${client_jar}" -C "${client_content}" fabric.mod.json
    DEPENDS "${client_content}/fabric.mod.json"
    COMMENT "Creating Java archive ${client_jar_name}"
    VERBATIM)
  list(APPEND kestro_client_jars "${client_jar}")
  list(APPEND KESTRO_CARRIED_GENERATED "clients/${client_jar_name}" "${client_jar}")
endforeach()
add_custom_target(kestro_client_jars ALL DEPENDS ${kestro_client_jars})

# The carried-file rules of kestro_core depend on the JAR paths, which is all Ninja needs.
# Makefile generators also copy those JAR rules into kestro_core; building the JAR targets
# first keeps the two copies from running at the same time.
cmake_language(DEFER CALL add_dependencies kestro_core ulvo_runtime kestro_launch_entry kestro_client_jars)

