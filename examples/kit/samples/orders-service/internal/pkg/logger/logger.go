// Package logger is a stand-in for the house logger.
package logger

import (
	"context"
	"log"
)

// Logger writes one line per call.
type Logger struct{ prefix string }

// Info logs a message.
func (l Logger) Info(msg string) { log.Println(l.prefix + msg) }

// Ctx returns the logger of a request context (it carries trace and span ids).
func Ctx(ctx context.Context) Logger {
	if id, ok := ctx.Value("trace_id").(string); ok {
		return Logger{prefix: "trace_id=" + id + " "}
	}
	return Logger{}
}

// L returns the background logger.
func L() Logger { return Logger{prefix: "bg "} }
